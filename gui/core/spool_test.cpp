// The GUI's files in /tmp have names that anybody can guess.
#include "gui/core/spool.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "gui/core/debug_log.h"
#include "tests/support/scratch.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

TEST(GuessableFiles, APlantedLinkIsNotFollowed) {
  const test::ScratchDirectory scratch;
  const auto victim = scratch.write("victim", "precious");

  // The link must be replaced, not written through: the victim keeps its text, and the name is
  // gone afterwards.
  fs::create_symlink(victim, scratch.path("spool"));
  EXPECT_EQ(spooled(scratch.path("spool"), "hits"), "hits");
  EXPECT_FALSE(scratch.has("spool"));
  EXPECT_EQ(scratch.read("victim"), "precious");

  const auto log_path = process_file("search_log");
  // A file left by an earlier process with the same number would make create_symlink() throw.
  fs::remove(log_path);
  fs::create_symlink(victim, log_path);
  DebugLog log(true);
  log.dbgprintf("one\n");
  // The second message must join the first in the same file and not start it again.
  log.dbgprintf("two\n");
  EXPECT_EQ(platform::read_file(log_path), "one\ntwo\n");
  EXPECT_EQ(scratch.read("victim"), "precious");
  // This file lies outside the scratch directory, so the test removes it itself.
  fs::remove(log_path);
}

}  // namespace
}  // namespace gui
