/*
 * Checks the protocol with this process as both starter and tool, so real signals and children are
 * used.
 */
#include "uilib/spawn.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <csignal>

#include "platform/process.h"

namespace uilib {
namespace {

TEST(Spawn, ForwardsAllButTheWindowOptions) {
  // `-Wp` goes with its two values, `-WL` and `-size` with one; `-display` stays, so that tools
  // open on the same screen.
  EXPECT_THAT(spawn_setup({"overview", "-norwick", "-Wp", "1", "2", "+Wi", "-display", ":1", "-WL",
                           "x", "last", "-size", "3"}),
              testing::ElementsAre("-norwick", "-display", ":1", "last"));
}

TEST(Spawn, SignalsOnlyAStarterThatIsNamedFirstAndProperly) {
  bool answered = false;
  toolkit::SignalWatch watch;
  // Must come before the first `spawned`, since an unhandled SIGUSR1 ends the process.
  watch.start(SIGUSR1, [&] { answered = true; });
  const auto self = std::to_string(::getpid());
  // The last case starts with a valid pid, but parsing stops at the "x".
  for (const auto& pid : {std::string("0"), std::string("-1"), std::string(), self + "x"}) {
    EXPECT_FALSE(spawned({"tool", "-syncpid", pid})) << pid;
  }
  EXPECT_FALSE(spawned({"tool", "-syncpid"}));
  EXPECT_FALSE(spawned({"tool", "-debug", "-syncpid", self}));
  ASSERT_TRUE(spawned({"tool", "-syncpid", self}));
  // The callback needs the event loop to run.
  toolkit::run_until([&] { return answered; });
}

TEST(Spawn, StartChildExplainsAMissingProgram) {
  EXPECT_EQ(platform::wait_for_child(StartChild("true", {"true"}).value()), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StartChild("no-such-tool", {"x"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Can't run 'no-such-tool': No such file or directory\n"
            "Is no-such-tool defined in your PATH?\n");
}

}  // namespace
}  // namespace uilib
