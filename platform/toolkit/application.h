// The window toolkit: where to start reading, and the connection to the display.
//
// A program makes one Application, then its windows as plain members, owners first:
//
//   struct Greeter {
//     toolkit::Frame frame{{.title = "Greeter"}};
//     toolkit::Panel panel{frame};
//     toolkit::TextField name{panel, {.label = "Name:", .position = {10, 10}}};
//     toolkit::Button greet{panel, {.label = "Greet", .position = {10, 46},
//                                   .on_press = [this] { frame.set_left_footer(name.text()); }}};
//   };
//
// A frame stacks panes (Panel, TextView, Canvas) from the top; a panel holds items at coordinates.
// Texts are ISO 8859-1, but a text that is valid UTF-8 is shown as such.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/defaults.h"
#include "platform/toolkit/geometry.h"

struct _XDisplay;

namespace toolkit {

class Frame;

enum class Severity { recoverable, fatal };

struct ProtocolError {
  std::string text;
  int request_code = 0;
  int minor_code = 0;
  unsigned long resource = 0;
  unsigned long serial = 0;
};

/// Without a hook, an error is written to standard error.
struct ErrorHooks {
  /// After a fatal error the program exits with status 1.
  std::function<void(const std::string& text, Severity)> on_error;
  std::function<void(const ProtocolError&)> on_x_error;
};

class Application {
  struct Started {};

 public:
  /// Takes the window options out of `arguments` (the program's name first) and opens the display.
  /// Null when there is none. Every window must be destroyed before the application.
  static std::unique_ptr<Application> start(std::vector<std::string>& arguments,
                                            ErrorHooks hooks = {});
  explicit Application(Started) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  /// Shows the base frame and serves events, timers and watches until the frame is quit.
  void run(Frame& base);
};

/// The user's resources: those of the display, or else ~/.Xdefaults.
Defaults& defaults();

/// Hands a recoverable error to the application's hook.
void report_error(const std::string& text);

/// Draws what has changed, without serving any input. For use before a long piece of work.
void flush();

_XDisplay* x_display();
Size screen_size();
int screen_depth();

enum class Typeface { regular, bold, fixed };

/// The size of the fixed-width typeface, from the resource "Window.Scale".
enum class SizeClass { small, medium, large, extra_large };

SizeClass size_class();
int character_width(Typeface typeface = Typeface::regular);

}  // namespace toolkit
