// The real search GUI on a display of its own, before the real server and engine.
#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <optional>

#include "gui/core/z_codec.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "tests/support/display/desktop.h"
#include "tests/support/server/test_server.h"

namespace test {

inline const std::string gui_title = "Quaesta V3.0.5";
inline const std::string first_row = "Search      for:";

/// The dataset "Support" has 25 reports in "bugs" that hold the word "boot", and in "manuals" the
/// documents "guide" (text and description) and "tool" (binary and description). The dataset
/// "Fixes" has "patches".
class SearchGui : public testing::Test {
 protected:
  explicit SearchGui(const ScreenOptions& screen = {}) : desktop(screen) {
    const auto lines = [](const std::string& start) {
      return start + ":document id:110:^Document ID:\n" + start +
             ":synopsis:128:^Synopsis:(.*)$0\n" + start + ":date:31:\n";
    };
    server.home.write("text/fullmapfile", lines("Support:Problem Reports:bugs") +
                                              lines("Support:Manuals:manuals") +
                                              lines("Fixes:Patch Reports:patches"));
    for (int n = 1; n <= 25; ++n) {
      server.add_report("bugs", std::to_string(1000 + n), platform::formatted("fault %c", 'z' - n),
                        n <= 3 ? "boot from tape" : "boot from disk", 19950100 + n * 7 % 26);
    }
    server.home.write("data/manuals/documents/guide.ascii.Z",
                      gui::compress_mem("The whole guide\n"));
    server.home.write("data/manuals/documents/tool.binary.Z", "\x01\x02 stored bytes");
    server.home.write("data/manuals/descriptions/guide.desc", "Synopsis: A guide\nmanual tape\n");
    server.home.write("data/manuals/descriptions/tool.desc", "Synopsis: A tool\nmanual\n");
    server.add_report("patches", "101234", "kernel fix", "boot");
    for (const auto* name : {"bugs", "manuals", "patches"}) server.admin({"index", name});
    user.make_directory("tmp");
  }

  /// A script in the user's "bin" stands in for an outside command.
  void launch(std::vector<std::string> arguments = {"-server", "127.0.0.1"}) {
    arguments.insert(arguments.begin(), built("bin/search.svr4"));
    const auto path = user.path("bin") + ":" + built("bin") + ":" + *platform::environment("PATH");
    program.reset();
    program = std::make_unique<Program>(platform::Command{
        .arguments = arguments,
        .environment = {"DISPLAY=" + desktop.name(), "AVERINHOME=" + server.home.path(),
                        "HOME=" + user.path(), "TMPDIR=" + user.path("tmp"), "PATH=" + path}});
  }

  /// Starts the server and the GUI, with "Default search in:" at "All collections".
  void start(const std::string& more_defaults = "") {
    user.write(".AverinDefaults", "Averin.SearchAllCollections: 1\n" + more_defaults);
    server.start({"-L", "-d"});
    launch();
    base = desktop.window(gui_title);
  }

  static void expect_footer(const Window& window, const std::string& text) {
    eventually([&] { return window.footer() == text; });
    ASSERT_EQ(window.footer(), text);
  }
  void expect_footer(const std::string& text) { expect_footer(*base, text); }

  void search(const std::string& query, int hits) {
    base->fill(first_row, query);
    base->press("Search");
    base->settle();
    expect_footer(std::to_string(hits) + " documents matched query.");
  }

  std::vector<std::string> listed_ids() const {
    auto rows = base->settle().rows();
    for (auto& row : rows) row.resize(row.find(' '));
    return rows;
  }

  Window popup(const std::string& kind) const {
    return desktop.window(gui_title + " (" + kind + ")");
  }

  std::string dismiss_notice(const std::string& button = "Ok") const {
    const auto notice = desktop.notice();
    const auto text = notice.messages();
    notice.press(button);
    eventually([&] { return !notice.is_shown(); });
    return text;
  }

  /// The file chooser has the base window's title.
  Window name_file(const std::string& name, const std::string& button) const {
    eventually([this] { return desktop.windows(gui_title).size() == 2; });
    const auto windows = desktop.windows(gui_title);
    const auto chooser = windows.at(windows.at(0).id() == base->id() ? 1 : 0);
    chooser.fill("Name:", name);
    chooser.press(button);
    return chooser;
  }

  TestServer server;
  Desktop desktop;
  ScratchDirectory user;
  std::unique_ptr<Program> program;
  std::optional<Window> base;
};

/// The window manager holds a frame to the least size that the program gives it.
class SearchGuiManaged : public SearchGui {
 protected:
  SearchGuiManaged() : SearchGui({.window_manager = true}) {}
};

}  // namespace test
