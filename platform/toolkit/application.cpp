/*
 * Opens the display, ties the toolkit into FLTK's event loop and answers questions about the
 * screen. Hooks, resources and options live in one session object that the handlers share. While
 * the loop runs, an X event meets route_x_event first and dispatch once FLTK has made an event of
 * its own from it; catch_up runs between events to publish outlines and answer probes. Errors from
 * FLTK and Xlib come together in report, unless the program has a hook for X errors. Whatever uses
 * fl_display, such as flush or screen_size, needs a successful Application::start before it.
 */
#include "platform/toolkit/application.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <array>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <iostream>

#include "platform/environment.h"
#include "platform/toolkit/native/frame_window.h"
#include "platform/toolkit/native/paint_window.h"
#include "platform/toolkit/native/session.h"
#include "platform/toolkit/notifier.h"

namespace toolkit {
namespace {

using native::FrameWindow;
using native::session;

constexpr std::size_t longest_error_text = 1024;

// The hook runs before the exit, so a program can still tell the user about a fatal error.
void report(const std::string& text, Severity severity) {
  if (session().hooks.on_error) {
    session().hooks.on_error(text, severity);
  } else {
    std::cerr << text << '\n';
  }
  if (severity == Severity::fatal) std::exit(EXIT_FAILURE);
}

// FLTK's error callbacks receive no severity, so each severity gets a function of its own. Text
// beyond 1023 characters is cut.
template <Severity severity>
void report_library_error(const char* format, ...) {
  std::array<char, longest_error_text> text{};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  report(text.data(), severity);
}

int report_x_error(Display* display, XErrorEvent* event) {
  // A window can always go down between our asking for its focus and the server's giving it.
  constexpr int set_input_focus_request = 42;
  if (event->request_code == set_input_focus_request) return 0;

  std::array<char, longest_error_text> text{};
  XGetErrorText(display, event->error_code, text.data(), text.size());
  // Without a hook for X errors the text still reaches on_error, or standard error, as a
  // recoverable error.
  if (!session().hooks.on_x_error) {
    report(std::string("X error: ") + text.data(), Severity::recoverable);
    return 0;
  }
  session().hooks.on_x_error(
      {text.data(), event->request_code, event->minor_code, event->resourceid, event->serial});
  return 0;
}

// Xlib ends the program if this handler returns, so the loss is reported as fatal. The display's
// name is kept on the client's side and needs no connection.
int report_lost_display(Display* display) {
  report(std::string("Lost the connection to display ") + DisplayString(display), Severity::fatal);
  return 0;
}

void install_error_handlers() {
  Fl::warning = report_library_error<Severity::recoverable>;
  Fl::error = report_library_error<Severity::recoverable>;
  Fl::fatal = report_library_error<Severity::fatal>;
  XSetErrorHandler(report_x_error);
  XSetIOErrorHandler(report_lost_display);
}

// The file is read only when the display holds no resource string; the two are not merged. A scale
// other than the three spelled here leaves the size class as it was.
void load_defaults(Display* display) {
  if (const char* resources = XResourceManagerString(display)) {
    defaults().merge_text(resources);
  } else if (const auto home = platform::environment("HOME")) {
    defaults().merge_file(*home + "/.Xdefaults");
  }
  const auto scale = defaults().find("window.scale", "Window.Scale");
  if (scale == "small") session().size_class = SizeClass::small;
  if (scale == "large") session().size_class = SizeClass::large;
  if (scale == "extra_large") session().size_class = SizeClass::extra_large;
}

bool are_outlines_wanted(Display* display) {
  int count = 0;
  const std::unique_ptr<Atom, decltype(&XFree)> properties(
      XListProperties(display, DefaultRootWindow(display), &count), XFree);
  // With True the atom is looked up but not created. If nobody has made it the result is None,
  // which no property list contains, so the count is 0.
  const Atom request = XInternAtom(display, outline_request, True);
  return std::count(properties.get(), properties.get() + count, request) > 0;
}

void publish_outlines() {
  if (!session().publishes_outlines) return;
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    if (auto* frame = dynamic_cast<FrameWindow*>(window)) frame->publish_outline();
  }
}

// Only between events: a handler that flushes publishes too, in the middle of its work.
void catch_up(void*) {
  publish_outlines();
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    if (auto* frame = dynamic_cast<FrameWindow*>(window)) frame->answer_probe();
  }
}

// Starts at the focused widget and climbs through its parents, so that panes nested in one another
// each bring it into view.
void reveal_focus() {
  for (Fl_Widget* widget = Fl::focus(); widget; widget = widget->parent()) {
    if (auto* pane = dynamic_cast<native::PaneView*>(widget)) pane->reveal(*Fl::focus());
  }
}

// Keys go straight to the widget that has the keyboard, so a frame cannot screen its own input.
int dispatch(int event, Fl_Window* window) {
  auto* frame = dynamic_cast<FrameWindow*>(window);
  // While a widget holds the grab, as an open menu does, its events are not offered to the frame.
  if (frame && !Fl::grab() && frame->intercepts(event)) return 1;
  // This pointer is only compared afterwards, never followed, since handling the event may delete
  // the widget.
  const Fl_Widget* had_keyboard = Fl::focus();
  const int handled = Fl::handle_(event, window);
  if (event == FL_KEYBOARD && Fl::focus() != had_keyboard) reveal_focus();
  return handled;
}

// The events that the widget library does not pass on. Non-zero hides one from it.
int route_x_event(void* raw_event, void*) {
  const auto& event = *static_cast<XEvent*>(raw_event);
  auto* frame = dynamic_cast<FrameWindow*>(fl_find(event.xany.window));
  // A window that is not a frame may be a canvas. Its exposure is kept from FLTK when
  // repaint_canvas returns true.
  if (!frame) return event.type == Expose && native::repaint_canvas(event.xexpose);
  if (event.type == Expose) frame->note_exposure();
  // Deleting the property also sends a PropertyNotify, so the state is checked to react to a new
  // value only.
  if (event.type == PropertyNotify && event.xproperty.state == PropertyNewValue &&
      event.xproperty.atom == XInternAtom(fl_display, outline_probe, False)) {
    frame->note_probe();
  }
  return 0;
}

// Escape would otherwise close whichever window has the keyboard, a base frame too.
int swallow_unused_key(int event) { return event == FL_SHORTCUT; }

}  // namespace

// Built on first use, so it is there for the hooks and options that start stores before a display
// is open.
native::Session& native::session() {
  static Session the_session;
  return the_session;
}

bool native::has_window_manager() {
  XWindowAttributes root{};
  XGetWindowAttributes(fl_display, DefaultRootWindow(fl_display), &root);
  // X lets only one client at a time select this mask on the root window, and a window manager
  // does so. all_event_masks joins the selections of all clients.
  return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

std::unique_ptr<Application> Application::start(std::vector<std::string>& arguments,
                                                ErrorHooks hooks) {
  session().hooks = std::move(hooks);
  session().window_options = take_window_options(arguments);
  const auto display_name = take_display_option(arguments);

  // Input methods follow the locale.
  std::setlocale(LC_CTYPE, "");
  // Checked against the current locale, so it has to follow setlocale.
  XSetLocaleModifiers("");
  Display* display = XOpenDisplay(display_name ? display_name->c_str() : nullptr);
  if (!display) return nullptr;
  // The programs that this one starts belong on the same display.
  if (display_name) ::setenv("DISPLAY", display_name->c_str(), true);

  // In place before the setup below sends its requests, so that their errors go through report
  // too.
  install_error_handlers();
  fl_open_display(display);
  load_defaults(display);
  native::install_theme();
  if (!arguments.empty()) {
    // Keeps what follows the last slash: "/usr/bin/greeter" gives "greeter". Without a slash,
    // rfind gives npos, which wraps to 0 when 1 is added, and the whole name stays.
    Fl_Window::default_xclass(arguments[0].substr(arguments[0].rfind('/') + 1).c_str());
  }
  // Asked once: a request that appears on the root window later does not turn publishing on.
  session().publishes_outlines = are_outlines_wanted(display);
  Fl::add_check(catch_up);
  Fl::event_dispatch(dispatch);
  Fl::add_system_handler(route_x_event, nullptr);
  Fl::add_handler(swallow_unused_key);
  return std::make_unique<Application>(Started());
}

// Deleting the widgets can queue further requests, so the flush comes last; no event loop is left
// to send them.
Application::~Application() {
  native::delete_retired_widgets();
  XFlush(fl_display);
}

void Application::run(Frame& base) {
  // A handler may destroy the frame while the loop runs. The weak reference then turns null and
  // ends the loop.
  const Weak<Frame> frame = &base;
  if (!base.is_shown() && !base.was_quit()) base.show();
  run_until([&] { return !frame || frame->was_quit(); });
}

Defaults& defaults() { return session().defaults; }

void report_error(const std::string& text) { report(text, Severity::recoverable); }

// Takes exposures out of the queue and leaves all other events there in their order, for the loop
// to serve later.
void flush() {
  // Waits until the server has carried out every request so far, which puts the exposures they
  // cause into the queue.
  XSync(fl_display, False);
  // Exposures are not input, and a window that has just been shown is blank without them.
  const auto is_exposure = [](Display*, XEvent* event, XPointer) -> int {
    return event->type == Expose && fl_find(event->xexpose.window) != nullptr;
  };
  // fl_handle points fl_xevent at the local event below. The caller may itself be handling an
  // event, so its pointer is put back before the local one goes out of use.
  const XEvent* being_handled = fl_xevent;
  for (XEvent event; XCheckIfEvent(fl_display, &event, is_exposure, nullptr);) {
    route_x_event(&event, nullptr);
    fl_handle(event);
  }
  fl_xevent = being_handled;
  publish_outlines();
  Fl::flush();
}

_XDisplay* x_display() { return fl_display; }

Size screen_size() {
  return {DisplayWidth(fl_display, fl_screen), DisplayHeight(fl_display, fl_screen)};
}

int screen_depth() { return DefaultDepth(fl_display, fl_screen); }

SizeClass size_class() { return session().size_class; }

int character_width(Typeface typeface) { return native::text_width("n", typeface); }

}  // namespace toolkit
