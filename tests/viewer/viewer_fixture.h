// The real viewer on a display of its own, fed as the search GUI feeds it.
#pragma once

#include <X11/Xlib.h>
// Xlib's macros would rewrite GoogleTest's declarations.
#undef Bool
#undef None
#include <gmock/gmock.h>
#include <poll.h>

#include "platform/deadline.h"
#include "platform/environment.h"
#include "tests/support/display/desktop.h"
#include "viewer/pictures/capture.h"
#include "viewer/protocol/messages.h"

namespace viewer {

using namespace std::literals;
using test::eventually;
using test::Role;
using testing::HasSubstr;
using testing::StartsWith;

inline const std::string title = "Tessel V3.0.5";

inline constexpr std::uint32_t red_pixel = 0xFF0000;
inline constexpr std::uint32_t blue_pixel = 0x0000FF;
inline constexpr std::uint32_t black_pixel = 0x000000;
inline constexpr std::uint32_t white_pixel = 0xFFFFFF;

/// A PostScript document with these pages.
inline std::string postscript(const std::vector<std::string>& pages) {
  std::string text = "%!PS-Adobe-3.0\n%%EndProlog\n";
  for (const auto& page : pages) text += "%%Page: ? ?\n" + page + "\n";
  return text;
}

class Viewer : public testing::Test {
 public:
  explicit Viewer(const test::ScreenOptions& screen = {}) : desktop(screen) {}

 protected:
  platform::Command command(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), test::built("bin/tessel.svr4"));
    return {.arguments = arguments,
            .directory = scratch.path(),
            .environment = {"DISPLAY=" + desktop.name(), "AVERINHOME=" + test::built(),
                            "HOME=" + scratch.path(), "PATH=" + search_path}};
  }

  void start_piped() {
    auto input = make_message_pipe().value();
    auto output = make_message_pipe().value();
    auto piped = command({"-averin", "-server", "host", "-f", "ignored"});
    piped.input = input.read_end.get();
    piped.output = piped.error = output.write_end.get();
    // A group of its own keeps a stop that a test gives it from turning into a hang-up when the
    // shell that started the run in the background leaves: the test, its parent outside the
    // group, keeps the group from being orphaned.
    piped.own_process_group = true;
    program.emplace(piped);
    to_viewer = std::move(input.write_end);
    from_viewer = std::move(output.read_end);
    ASSERT_EQ(next_message(), "STARTUP: tessel ready");
    window = desktop.window(title);
  }

  std::string next_message() const {
    const auto deadline = platform::Deadline::clock::now() + 30s;
    if (platform::wait_until(from_viewer.get(), POLLIN, deadline) == 0) return "(silence)";
    return receive_message(from_viewer.get()).value_or("(end)");
  }

  void send(const std::string& name, const std::string& type, int next = 1, int previous = 1) {
    if (!program) start_piped();
    send_message(to_viewer.get(),
                 doc_change_msg{name, "Notes", name, type, next, previous}.encode());
  }

  /// Hands over a file of the scratch directory and waits until it is shown.
  void show(const std::string& name, const std::string& type) {
    send(name, type);
    ASSERT_TRUE(eventually([&] { return window.field("Document:") == name && !window.is_busy(); }))
        << desktop.describe();
  }

  /// Waits for a notice, presses its button, and gives its text.
  std::string dismiss(const std::string& button = "Ok") const {
    const auto notice = desktop.notice();
    const auto text = notice.messages();
    notice.press(button);
    return text;
  }

  void shell(const std::string& commands) const {
    const platform::Command sh{.arguments = {"sh", "-ec", commands},
                               .error = platform::null_device,
                               .directory = scratch.path()};
    ASSERT_TRUE(platform::run_command(sh).succeeded()) << commands;
  }

  toolkit::Point in_canvas(toolkit::Point point) const {
    return window.on_screen(window.get(Role::canvas).rect.origin() + point);
  }
  bool canvas_shows(toolkit::Point point, std::uint32_t colour) const {
    return eventually([&] { return desktop.pixel(in_canvas(point)) == colour; });
  }
  pr_image screenshot(toolkit::Size size) const {
    const auto [x, y] = in_canvas({});
    auto* display = desktop.connection();
    const WindowCapture capture(display, DefaultRootWindow(display),
                                {x, y, size.width, size.height});
    return capture.CreateImageFromImg().value();
  }

  bool is_active(const std::string& button) const {
    return window.get(Role::button, button).active;
  }
  bool reaches_page(const std::string& footer) const {
    return eventually([&] { return window.right_footer() == footer && !window.is_busy(); });
  }

  test::ScratchDirectory scratch;
  /// Stand-ins for outside commands go into the scratch directory.
  std::string search_path = scratch.path() + ":" + platform::environment("PATH").value_or("");
  test::Desktop desktop;
  std::optional<test::Program> program;
  platform::Descriptor to_viewer;
  platform::Descriptor from_viewer;
  test::Window window{desktop, 0};
};

}  // namespace viewer
