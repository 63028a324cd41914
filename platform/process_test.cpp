/*
 * Runs real programs such as cat and sh through run_command and checks the output, exit code and
 * start error that come back.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

// This is 1,048,576 bytes: cat blocks on its full output pipe unless the caller reads while it is
// still writing.
const std::string more_than_a_pipe_holds(1 << 20, 'x');

TEST(RunCommand, FeedsAndDrainsAtTheSameTime) {
  const auto result = run_command({{"cat"}}, more_than_a_pipe_holds, Output::captured);
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.output, more_than_a_pipe_holds);
}

TEST(RunCommand, TellsTheWaysOfFailingApart) {
  EXPECT_EQ(run_command({{"/no/such/program"}}).start_error, ENOENT);
  EXPECT_EQ(run_command({{"sh", "-c", "exit 3"}}).exit_code(), 3);
  EXPECT_EQ(run_command({{"sh", "-c", "kill $$"}}).exit_code(), std::nullopt);

  // The child exits without reading, so its code is 0 while input_complete stays false.
  const auto deaf = run_command({{"true"}}, more_than_a_pipe_holds);
  EXPECT_EQ(deaf.exit_code(), 0);
  EXPECT_FALSE(deaf.succeeded());
}

TEST(RunCommand, GivesTheChildItsDirectoryAndEnvironment) {
  const Command command{.arguments = {"sh", "-c", "echo $HOME; pwd"},
                        .directory = "/",
                        .environment = {"HOME=elsewhere"}};
  EXPECT_EQ(run_command(command, std::nullopt, Output::captured).output, "elsewhere\n/\n");
}

}  // namespace
}  // namespace platform
