/*
 * Drives the gallery's file chooser through its window and judges it by what the window shows, the
 * "chosen" lines of the save handler and the program's error output. Every test has a gallery of
 * its own, whose home folder starts empty. Since told() gives only what came after its last call,
 * its calls divide a test into steps.
 */
#include <filesystem>

#include "tests/desktop/gallery.h"

namespace test {
namespace {

using testing::ElementsAre;

constexpr char up_row[] = ".. (Go up a level)";

struct FileChooserWindow : testing::Test, RunningGallery {
  Window open() {
    window.press("File...");
    return desktop.window("Chooser").settle();
  }

  const std::string home = files.path("home");
};

TEST_F(FileChooserWindow, WalksFoldersAndPicksAFile) {
  files.write("home/$HOME/old", "");
  const auto chooser = open();
  EXPECT_THAT(chooser.rows(), ElementsAre(up_row, "$HOME"));
  chooser.click_row("$HOME", 2);
  EXPECT_EQ(chooser.settle().field("Directory:"), home + "/$HOME");

  chooser.press("Save");
  EXPECT_EQ(chooser.settle().field("Directory:"), home);

  // The folder "missing" does not exist, so the handler's write fails and the chooser stays up.
  chooser.fill("Name:", "missing/file\n");
  EXPECT_EQ(told(), "chosen " + home + " missing/file\n");
  EXPECT_EQ(chooser.bells(), 1);

  // The backslash keeps the dollar sign literal, so this enters the folder named $HOME.
  chooser.fill("Name:", "\\$HOME/\n");
  chooser.click_row("old");
  chooser.press("Save");
  EXPECT_EQ(told(), "chosen " + home + "/$HOME old\n");
  EXPECT_FALSE(chooser.is_shown());
}

TEST_F(FileChooserWindow, StaysUpWhenPinnedAndListsTheNewFile) {
  const auto chooser = open();
  chooser.click(chooser.get(Role::pushpin));
  chooser.fill("Name:", "new\n");
  EXPECT_THAT(chooser.settle().rows(), ElementsAre(up_row, "new"));

  std::filesystem::remove_all(home);
  // Discards the line for "new", so that the empty result below shows that the handler was not
  // called for "lost".
  told();
  chooser.fill("Name:", "lost\n");
  EXPECT_EQ(told(), "");
  EXPECT_EQ(program.errors(), "dfm: Could not \"stat\" directory " + home + "\n");
}

TEST_F(FileChooserWindow, GivesItsListTheRoomItGains) {
  const auto chooser = open();
  const auto before = chooser.get(Role::list).rect;
  const int row_height = chooser.get(Role::row, up_row).rect.height;
  chooser.resize({chooser.rect().width + 80, chooser.rect().height + 5 * row_height});
  EXPECT_EQ(chooser.get(Role::list).rect.size(),
            (toolkit::Size{before.width + 80, before.height + 5 * row_height}));
  EXPECT_GT(chooser.get(Role::text_field, "Name:").rect.y, chooser.get(Role::list).rect.bottom());
}

}  // namespace
}  // namespace test
