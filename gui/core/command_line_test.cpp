/*
 * Checks option scanning and viewer command lines on literal argument lists, with no process
 * started.
 */
#include "gui/core/command_line.h"

#include <gmock/gmock.h>

namespace gui {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

TEST(SearchOptions, DebugEndsTheScan) {
  EXPECT_THAT(*Options::parse({"search", "-server", "host", "-debug"}), FieldsAre("host", true));
  // The server named after "-debug" is not read, so the host stays empty.
  EXPECT_THAT(*Options::parse({"search", "-debug", "-server", "host"}), FieldsAre("", true));
  EXPECT_FALSE(Options::parse({"search", "-server"}));
  EXPECT_FALSE(Options::parse({"search", "-server", ""}));
}

TEST(ViewerCommand, OnlyTheUsersOwnTextIsSplit) {
  // "-x" is dropped because the command ends at the mark, and the space in "/a b" does not split
  // the file's name.
  EXPECT_THAT(make_argv_list(" show\t-l $FILE -x", "/a b"), ElementsAre("show", "-l", "/a b"));
  EXPECT_THAT(make_argv_list("show --file=$FILE", "/a b"), ElementsAre("show", "--file=/a b"));
  EXPECT_THAT(make_argv_list("show", "/a"), ElementsAre("show", "/a"));
  EXPECT_THAT(forker_setup({"-syncpid", "7", "-debug", "-server", "a host", "-norwick"}),
              ElementsAre("-server", "a host"));
}

}  // namespace
}  // namespace gui
