// A private X server, without a window manager unless one is asked for, and the programs that a
// test runs on it.
//
//   test::Desktop desktop;
//   auto program = desktop.start({.arguments = {test::built("bin/pelmar")}});
//   auto mailer = desktop.window("Pelmar V1.1.1");
//   mailer.fill("CC:", "ann");
//   mailer.press("Deliver");
//   desktop.notice().press("Continue");
//
// Whatever is waited for in vain throws, with an outline of the windows, and so fails the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/display/window.h"
#include "tests/support/scratch.h"

struct _XDisplay;

namespace test {

/// A running program, which is killed if it outlives this.
class Program {
 public:
  /// Output that the command leaves inherited is kept for `output` and `errors`.
  explicit Program(platform::Command command);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  pid_t pid() const { return pid_; }
  bool is_running();
  /// Waits for the end. A program that a signal ended gives minus the signal's number.
  int exit_code();

  std::string output() const { return files_.read("output"); }
  std::string errors() const { return files_.read("errors"); }

 private:
  ScratchDirectory files_;
  pid_t pid_ = 0;
  std::optional<int> wait_status_;
};

struct ScreenOptions {
  int depth = 24;
  toolkit::Size size{1280, 1024};
  /// Openbox, which reparents the frames and settles their sizes as a user's desktop does.
  bool window_manager = false;
};

class Desktop {
 public:
  explicit Desktop(const ScreenOptions& screen = {});
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop();

  /// The value for DISPLAY.
  const std::string& name() const { return name_; }
  _XDisplay* connection() const { return display_; }

  /// Runs a program on this display.
  Program start(platform::Command command) const;

  /// Each waits for such a window, and takes the topmost.
  Window window(const std::string& title) const;
  Window notice() const;
  /// Those on the screen now, topmost first.
  std::vector<Window> windows(const std::string& title) const;
  std::vector<Window> notices() const;
  bool shows(const std::string& title) const { return !windows(title).empty(); }

  /// Real input, for whatever window the server gives it to. Keys are named as for xdotool.
  void key(const std::string& name) const;
  void type(const std::string& text) const;
  void click(toolkit::Point on_screen, int button = 1, int times = 1) const;
  void drag(toolkit::Point from, toolkit::Point to, int button = 1) const;
  void move_pointer(toolkit::Point on_screen) const;

  /// 0xRRGGBB, through the colormap that is installed.
  std::uint32_t pixel(toolkit::Point on_screen) const;

  /// Every window's outline, for the message of a failure.
  std::string describe() const;
  /// What the window manager manages, likewise; empty without one.
  std::string describe_managed() const;

 private:
  std::vector<Window> all_windows() const;
  void xdotool(std::vector<std::string> arguments) const;

  void start_window_manager();
  /// Whether it manages a window of ours within `patience`, and lets it go again.
  bool window_manager_serves(std::chrono::milliseconds patience) const;
  std::vector<unsigned long> managed_windows() const;

  std::unique_ptr<Program> server_;
  std::unique_ptr<Program> window_manager_;
  std::string name_;
  _XDisplay* display_ = nullptr;
};

}  // namespace test
