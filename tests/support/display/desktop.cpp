/*
 * Runs a private X server for a test, finds the windows on it and drives them with xdotool. A
 * Desktop starts Xvfb as a Program, learns the display's number from its output, connects, and may
 * then start openbox; programs under test are started with DISPLAY pointing there. Windows are
 * recognised by the outline that they publish, which the searches by title and role read anew at
 * each try. What happens on the screen happens in other processes, so waits go through
 * eventually(), and those that fail throw with a description of the screen.
 */
#include "tests/support/display/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <stdexcept>

#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/private_namespaces.h"

namespace test {
namespace {

using std::to_string;

// Windows vanish while they are being read; the calls concerned report it by their results.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// A window without an outline is dropped, be it a window manager's or one that has just vanished.
// Without a title, any label will do.
std::vector<Window> with_role(std::vector<Window> windows, Role role,
                              const std::optional<std::string>& title = std::nullopt) {
  std::erase_if(windows, [&](const Window& window) {
    const auto outline = window.outline();
    return outline.empty() || outline[0].role != role || (title && outline[0].label != title);
  });
  return windows;
}

// The server ends with our connection, even if the test crashes. In namespaces of this test's own
// it takes display 0, and the lock file that it would leave in the machine's /tmp would stand in
// the way of every other test's; elsewhere it picks a free display.
std::unique_ptr<Program> start_server(const ScreenOptions& screen) {
  const auto geometry =
      platform::formatted("%dx%dx%d", screen.size.width, screen.size.height, screen.depth);
  // With -displayfd 1 the server writes the number of its display to its standard output, where
  // the constructor of Desktop reads it.
  std::vector<std::string> arguments{"Xvfb",       "-displayfd", "1", "-nolisten", "tcp",
                                     "-terminate", "-screen",    "0", geometry};
  if (in_private_namespaces()) arguments.emplace_back("-nolock");
  return std::make_unique<Program>(platform::Command{.arguments = arguments});
}

// The 32-bit items of a property, which Xlib hands over as longs; nothing when it is missing.
std::optional<std::vector<unsigned long>> read_words(Display* display, ::Window window,
                                                     Atom property, Atom type) {
  // Counted in 32-bit units, so at most 65536 items are read and a longer property is cut there.
  constexpr long most = 1 << 16;
  Atom actual = None;
  int format = 0;
  unsigned long length = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, property, 0, most, False, type, &actual, &format, &length,
                     &left, &data);
  // Stays null when the window has gone as well, because the error handler lets the failed call
  // return.
  if (!data) return std::nullopt;
  const auto* words = reinterpret_cast<const unsigned long*>(data);
  std::vector<unsigned long> items(words, words + length);
  XFree(data);
  return items;
}

}  // namespace

Program::Program(platform::Command command) {
  const auto output = platform::open_file(files_.path("output"), O_WRONLY | O_CREAT | O_APPEND);
  const auto errors = platform::open_file(files_.path("errors"), O_WRONLY | O_CREAT | O_APPEND);
  // Streams that the caller has directed elsewhere are left alone, and output() or errors() then
  // has nothing of them to show.
  if (command.output == platform::inherited) command.output = output.get();
  if (command.error == platform::inherited) command.error = errors.get();
  const auto child = platform::start_child(command);
  // Thrown from the constructor, so the destructor doesn't run and no signal is sent to a process
  // that was never started.
  if (!child) throw std::runtime_error("cannot start " + command.arguments.at(0));
  pid_ = *child;
}

Program::~Program() {
  if (!is_running()) return;
  // Asked first, so that an X server removes its socket.
  constexpr std::chrono::seconds grace(5);
  ::kill(pid_, SIGTERM);
  if (eventually([this] { return !is_running(); }, grace)) return;
  ::kill(pid_, SIGKILL);
  // Collects the killed child, which would otherwise stay behind as a zombie.
  platform::wait_for_child(pid_);
}

bool Program::is_running() {
  int status = 0;
  // A result of 0 means that the child still runs. Once it has been collected, its number may go
  // to another process, so the status is kept and waitpid isn't called again; the destructor
  // relies on this to signal no stranger.
  if (!wait_status_ && ::waitpid(pid_, &status, WNOHANG) != 0) wait_status_ = status;
  return !wait_status_;
}

int Program::exit_code() {
  if (!eventually([this] { return !is_running(); })) {
    throw std::runtime_error("the program does not end\n" + errors());
  }
  // An exit status is returned as it is and a signal as its negative: exit(3) gives 3, death by
  // SIGTERM gives -15.
  return WIFEXITED(*wait_status_) ? WEXITSTATUS(*wait_status_) : -WTERMSIG(*wait_status_);
}

Desktop::Desktop(const ScreenOptions& screen) : server_(start_server(screen)) {
  // Waits for the whole line, since "1" may be the beginning of "12". A server that ends early
  // also stops the wait; its output is then empty, the name becomes ":" and opening the display
  // fails below.
  eventually([this] { return server_->output().ends_with('\n') || !server_->is_running(); });
  const auto number = server_->output();
  name_ = ":" + number.substr(0, number.find('\n'));
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) throw std::runtime_error("Xvfb did not start\n" + server_->errors());
  // Xlib's own handler would end the test at the first window that vanishes. The handler holds for
  // the whole process, not just for this display.
  XSetErrorHandler(ignore_x_error);
  constexpr int bits_per_item = 8;
  // The property has no contents; its being there is the message. It is set before start() can be
  // called, so programs started on this desktop find it.
  XChangeProperty(display_, DefaultRootWindow(display_),
                  XInternAtom(display_, toolkit::outline_request, False), XA_STRING, bits_per_item,
                  PropModeReplace, nullptr, 0);
  // A key that is held while the machine stalls must not repeat.
  XAutoRepeatOff(display_);
  XSync(display_, False);
  // To the last pixel at the bottom right, out of the way of windows: (1023, 767) on a screen of
  // 1024 by 768.
  move_pointer({screen.size.width - 1, screen.size.height - 1});
  if (screen.window_manager) start_window_manager();
}

Desktop::~Desktop() {
  // Openbox is ended while the display is still open. Closing our connection first could leave it
  // facing a server that is going away.
  window_manager_.reset();
  XCloseDisplay(display_);
}

// An openbox that has taken the screen may yet never handle an event. One serves once it has
// managed a window and let it go again; another is started in place of one that does not.
void Desktop::start_window_manager() {
  constexpr int attempts = 3;
  // Applies to each of the two waits in window_manager_serves(), so one attempt may take 20
  // seconds and all three a minute.
  constexpr std::chrono::seconds patience(10);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // Assigning alone would start the new openbox before the old one is destroyed, and a screen
    // can have one window manager at a time.
    window_manager_.reset();
    window_manager_ = std::make_unique<Program>(platform::Command{
        .arguments = {"openbox", "--sm-disable"}, .environment = {"DISPLAY=" + name_}});
    if (window_manager_serves(patience)) return;
  }
  throw std::runtime_error("openbox does not manage windows\n" + window_manager_->errors());
}

bool Desktop::window_manager_serves(std::chrono::milliseconds patience) const {
  const ::Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0,
                                             BlackPixel(display_, DefaultScreen(display_)),
                                             BlackPixel(display_, DefaultScreen(display_)));
  XMapWindow(display_, probe);
  XSync(display_, False);
  // A window manager puts this property on a window that it manages.
  const Atom state = XInternAtom(display_, "WM_STATE", False);
  // Both conditions also hold when openbox has ended, which saves waiting out the patience for a
  // dead process. They therefore don't prove success, and the last line asks again whether it
  // runs.
  const auto managed = [&] {
    return read_words(display_, probe, state, state).has_value() || !window_manager_->is_running();
  };
  const auto let_go = [&] {
    return std::ranges::count(managed_windows(), probe) == 0 || !window_manager_->is_running();
  };
  const bool took = eventually(managed, patience);
  // Done even if the window was never managed, so that no probe is left for the next openbox to
  // find.
  XDestroyWindow(display_, probe);
  XSync(display_, False);
  return took && eventually(let_go, patience) && window_manager_->is_running();
}

std::vector<::Window> Desktop::managed_windows() const {
  const Atom clients = XInternAtom(display_, "_NET_CLIENT_LIST", False);
  // Without the property, as when no window manager has set it yet, the list is empty.
  return read_words(display_, DefaultRootWindow(display_), clients, XA_WINDOW)
      .value_or(std::vector<::Window>());
}

// The caller must keep the result: when it is destroyed, the program is ended.
Program Desktop::start(platform::Command command) const {
  command.environment.push_back("DISPLAY=" + name_);
  return Program(std::move(command));
}

std::vector<Window> Desktop::all_windows() const {
  std::vector<Window> found;
  // A window manager puts each frame into windows of its own, topmost last at each level.
  const std::function<void(::Window, int)> add_children = [&](::Window parent, int levels) {
    ::Window root = None;
    ::Window grandparent = None;
    ::Window* bottom_first = nullptr;
    unsigned count = 0;
    XQueryTree(display_, parent, &root, &grandparent, &bottom_first, &count);
    // The server lists children from the bottom up, so counting down puts the topmost first, and
    // window() returns the topmost of several with one title. If the parent has vanished, the
    // count stays 0.
    while (count > 0) {
      const ::Window child = bottom_first[--count];
      found.emplace_back(*this, child);
      // Goes into windows that have no outline of their own, until the levels run out. Children of
      // a window with an outline are not looked at.
      if (levels > 0 && found.back().outline().empty()) add_children(child, levels - 1);
    }
    if (bottom_first) XFree(bottom_first);
  };
  constexpr int levels_of_window_manager = 3;
  // Without a window manager, the programs' windows are direct children of the root and nothing
  // deeper is searched.
  add_children(DefaultRootWindow(display_), window_manager_ ? levels_of_window_manager : 0);
  return found;
}

std::vector<Window> Desktop::windows(const std::string& title) const {
  return with_role(all_windows(), Role::frame, title);
}

std::vector<Window> Desktop::notices() const { return with_role(all_windows(), Role::notice); }

Window Desktop::window(const std::string& title) const {
  std::vector<Window> found;
  // The condition fills the list as it is tested, so what is returned is what the last try saw.
  if (eventually([&] { return !(found = windows(title)).empty(); })) return found.front();
  throw std::runtime_error("no window \"" + title + "\"\n" + describe() + describe_managed());
}

Window Desktop::notice() const {
  std::vector<Window> found;
  // One that has just been answered is gone once its program has caught up.
  const auto is_up = [&] { return !(found = notices()).empty() && found[0].settle().is_shown(); };
  if (eventually(is_up)) return found.front();
  throw std::runtime_error("no notice\n" + describe() + describe_managed());
}

void Desktop::xdotool(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), "xdotool");
  const auto result = platform::run_command(
      {.arguments = arguments, .environment = {"DISPLAY=" + name_, "LC_ALL=C.UTF-8"}});
  // After the insertion, arguments[1] is the xdotool command, so callers must pass at least that.
  if (result.exit_code() != 0) throw std::runtime_error("xdotool " + arguments[1] + " failed");
}

void Desktop::key(const std::string& name) const { xdotool({"key", "--delay", "0", name}); }

void Desktop::type(const std::string& text) const {
  // xdotool would type a newline as Line Feed.
  const auto end = text.find('\n');
  // The "--" lets a text begin with a dash. Typing "ab\ncd" sends "ab", then Return, then calls
  // itself with "cd"; "ab\n" stops after Return.
  if (end != 0) xdotool({"type", "--delay", "0", "--", text.substr(0, end)});
  if (end == text.npos) return;
  key("Return");
  if (end + 1 < text.size()) type(text.substr(end + 1));
}

void Desktop::click(toolkit::Point at, int button, int times) const {
  xdotool({"mousemove", to_string(at.x), to_string(at.y), "click", "--repeat", to_string(times),
           "--delay", "1", to_string(button)});
}

void Desktop::drag(toolkit::Point from, toolkit::Point to, int button) const {
  xdotool({"mousemove", to_string(from.x), to_string(from.y), "mousedown", to_string(button),
           "mousemove", to_string(to.x), to_string(to.y), "mouseup", to_string(button)});
}

void Desktop::move_pointer(toolkit::Point to) const {
  XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, to.x, to.y);
  XSync(display_, False);
}

std::uint32_t Desktop::pixel(toolkit::Point at) const {
  const ::Window root = DefaultRootWindow(display_);
  XImage* image = XGetImage(display_, root, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  // Beyond the screen the request fails with an X error, which the handler ignores, and no image
  // comes back.
  if (!image) throw std::runtime_error("the pixel is off the screen");
  XColor color{.pixel = XGetPixel(image, 0, 0)};
  XDestroyImage(image);

  int count = 0;
  Colormap* installed = XListInstalledColormaps(display_, root, &count);
  // The value of a pixel may be an index into a colormap, so the first installed map translates it
  // into red, green and blue.
  XQueryColor(display_, installed[0], &color);
  XFree(installed);
  constexpr int byte = 8;
  // X gives 16 bits for each colour, of which the upper eight are kept: 0x2626, 0x6666 and 0xB3B3
  // become 0x2666B3.
  return (color.red >> byte) << 2 * byte | (color.green >> byte) << byte | color.blue >> byte;
}

std::string Desktop::describe_managed() const {
  if (!window_manager_) return "";
  std::string text = "openbox manages";
  for (const ::Window window : managed_windows()) {
    char* name = nullptr;
    XFetchName(display_, window, &name);
    // A window without a name, or one that has just gone, leaves the pointer null and is shown
    // with an empty name.
    text += platform::formatted(" 0x%lx \"%s\"", window, name ? name : "");
    if (name) XFree(name);
  }
  // Each window's entry ends in a quotation mark, so the text still ends with "manages" just when
  // the loop added nothing.
  return text + (text.ends_with("manages") ? " no window\n" : "\n");
}

std::string Desktop::describe() const {
  std::string text;
  for (const auto& window : all_windows()) {
    if (const auto outline = window.outline(); !outline.empty()) text += encode(outline) + '\n';
  }
  return text;
}

}  // namespace test
