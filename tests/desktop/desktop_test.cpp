// The desktop on which the other display tests run: a server that no other test can reach, and a
// window manager that serves.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's macros would rewrite GoogleTest's declarations.
#undef Bool
#undef None
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "tests/support/display/desktop.h"
#include "tests/support/private_namespaces.h"

namespace test {
namespace {

constexpr char mark_name[] = "AVERIN_TEST_MARK";
constexpr int bits_per_item = 8;

void set_mark(Display* display, const std::string& mark) {
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, mark_name, False),
                  XA_STRING, bits_per_item, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(mark.data()), std::ssize(mark));
  XSync(display, False);
}

bool has_mark(Display* display, const std::string& mark) {
  Atom type = 0;
  int format = 0;
  unsigned long length = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, mark_name, False), 0,
                     std::ssize(mark), False, XA_STRING, &type, &format, &length, &left, &data);
  if (!data) return false;
  const bool same = std::string(reinterpret_cast<const char*>(data), length) == mark;
  XFree(data);
  return same;
}

// Whether a process in the network and mount namespaces of `process` finds the server that bears
// the mark under that display's name. The display need not be free there: the name may be taken by
// a server of the machine's own.
bool reached_from(pid_t process, const std::string& display, const std::string& mark) {
  enum Outcome { unreached, reached, cannot_enter };
  const pid_t child = ::fork();
  if (child == 0) {
    for (const char* kind : {"net", "mnt"}) {
      const auto path = "/proc/" + std::to_string(process) + "/ns/" + kind;
      const platform::Descriptor entry(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (::setns(entry.get(), 0) != 0) ::_exit(cannot_enter);
    }
    Display* connection = XOpenDisplay(display.c_str());
    ::_exit(connection && has_mark(connection, mark) ? reached : unreached);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == cannot_enter) {
    throw std::runtime_error("cannot enter the namespaces of process " + std::to_string(process));
  }
  return WEXITSTATUS(status) == reached;
}

TEST(ADesktop, IsOutOfReachOfTheProcessThatStartedTheTest) {
  const Desktop desktop;
  if (!in_private_namespaces()) GTEST_SKIP() << "only root may give a test namespaces of its own";
  const auto mark = std::to_string(::getpid());
  set_mark(desktop.connection(), mark);
  EXPECT_TRUE(reached_from(::getpid(), desktop.name(), mark));
  EXPECT_FALSE(reached_from(::getppid(), desktop.name(), mark));
}

// A stand-in that never takes the screen comes first along PATH, and the real one after it.
TEST(ADesktop, StartsTheWindowManagerAgainUntilItManagesWindows) {
  const ScratchDirectory stand_in;
  const auto started = stand_in.path("started");
  stand_in.write_script("openbox", "[ -e " + started +
                                       " ] && exec /usr/bin/openbox \"$@\"\ntouch " + started +
                                       "\nexec sleep 600");
  const ScopedVariable path("PATH",
                            stand_in.path() + ":" + platform::environment("PATH").value_or(""));
  const Desktop desktop({.window_manager = true});
  Display* display = desktop.connection();
  constexpr int side = 100;
  const ::Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, side, side, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  const Atom state = XInternAtom(display, "WM_STATE", False);
  EXPECT_TRUE(eventually([&] {
    Atom type = 0;
    int format = 0;
    unsigned long length = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, state, 0, 1, False, state, &type, &format, &length, &left,
                       &data);
    if (data) XFree(data);
    return length > 0;
  })) << desktop.describe_managed();
  EXPECT_TRUE(stand_in.has("started")) << "the stand-in was passed over";
}

}  // namespace
}  // namespace test
