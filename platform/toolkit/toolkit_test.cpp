// The parts of the toolkit that need no display. Its windows are tested in tests/desktop.

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/toolkit/bitmap.h"
#include "platform/toolkit/defaults.h"
#include "platform/toolkit/encoding.h"
#include "platform/toolkit/notifier.h"
#include "platform/toolkit/window_options.h"
#include "tests/support/scratch.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;

TEST(Encoding, ShowsUtf8AsItIsAndAllElseAsLatin1) {
  // A stray \xE9, an overlong form and a surrogate are not valid UTF-8, so each byte is shown as
  // one Latin-1 character. "café" can come from two different byte strings, which is why
  // read_back() also needs the original.
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xE9", "café"}, {"café €", "café €"},         {"\xC3", "Ã"},
      {"\xC0\xAF", "À¯"},  {"\xED\xA0\xA1", "í\u00A0¡"}, {std::string(1, '\0'), "␀"}};
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(to_display(text), shown);
    EXPECT_EQ(read_back(shown, text), text);
  }
}

TEST(Encoding, WhatIsTypedIsLatin1UnlessThatWouldLoseSomething) {
  EXPECT_EQ(read_back("café", ""), "caf\xE9");
  // Latin-1 has no euro sign, so the whole text stays UTF-8. In the next case the original was
  // UTF-8 already, and an edit keeps it so.
  EXPECT_EQ(read_back("café €", ""), "café €");
  EXPECT_EQ(read_back("cafés", "café"), "cafés");
}

TEST(Encoding, LongLinesFoldBetweenCharactersAndUnfoldExactly) {
  // The width counts characters, not bytes: "ééé" is six bytes and fits in 3. A line of exactly 3
  // is not folded. In the last case the text has a mark of its own before a line end; a fold right
  // after it keeps the two apart.
  const std::pair<std::string, std::string> cases[] = {
      {"abc\nabc\n", "abc\nabc\n"}, {"ééé€abc", "ééé↩\n€ab↩\nc"}, {"a↩\nb", "a↩↩\n\nb"}};
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(folded(text, 3), shown);
    EXPECT_EQ(unfolded(shown), text);
  }
}

TEST(WindowOptions, AreTakenOutAndNothingElseIs) {
  // The last option lacks its value and is still taken out. "-display" is left by the first call
  // for the second.
  std::vector<std::string> arguments{"-Wi", "-f", "a",        "-size", "300",     "200",
                                     "-t",  "-n", "-display", ":7",    "-iconic", "-geometry"};
  const auto options = take_window_options(arguments);
  EXPECT_EQ(options.size, (Size{300, 200}));
  EXPECT_TRUE(options.iconic);
  EXPECT_EQ(take_display_option(arguments), ":7");
  EXPECT_THAT(arguments, testing::ElementsAre("-Wi", "-f", "a", "-t", "-n"));
}

TEST(Defaults, AFileOverridesAndBadValuesFallBack) {
  const test::ScratchDirectory home;
  Defaults defaults;
  defaults.set_integer("A.count", 1);
  defaults.set_text("A.kept", "x: $FILE");
  EXPECT_FALSE(defaults.merge_file(home.path("missing")));
  ASSERT_TRUE(defaults.merge_file(home.write("file", "A.count: 42 \nA.bad: 4x\nA.flag: True\n")));
  EXPECT_EQ(defaults.integer("A.count", 0), 42);
  // "4x" is refused as a whole, not read as 4.
  EXPECT_EQ(defaults.integer("A.bad", 7), 7);
  EXPECT_TRUE(defaults.boolean("A.flag", false));
  EXPECT_EQ(defaults.text("A.kept", ""), "x: $FILE");
}

TEST(Bitmap, ReadsPlainPbmAndFillsWhatItsInkEncloses) {
  const auto ring = Bitmap::parse("P1 # a ring\n4 3\n1110\n1 0 1 0\n1110\n").value();
  EXPECT_FALSE(ring.has_ink(1, 1));
  EXPECT_TRUE(ring.silhouette().has_ink(1, 1));
  // The gap at (1, 1) has ink all round, while (3, 1) lies open at the right edge.
  EXPECT_FALSE(ring.silhouette().has_ink(3, 1));
  for (const auto* bad : {"", "P1 2 2 101", "P1 99999 99999 1", "P4 1 1 1", "P1 1 1 2"}) {
    EXPECT_FALSE(Bitmap::parse(bad)) << bad;
  }
}

TEST(Notifier, HandlersMayRestartOrDestroyTheirOwnSource) {
  std::string order;
  auto repeating = std::make_unique<Timer>();
  Timer once, cancelled;
  auto pipe = platform::make_pipe().value();
  InputWatch input;
  cancelled.start(0ms, [&] { order += "!"; });
  cancelled.cancel();
  // The third call destroys the timer whose handler is running, then goes on to use its captures.
  // The other timer restarts itself once, then closes the pipe, and that end of input lets the
  // loop finish.
  repeating->repeat(0ms, 1ms, [&] {
    order += "r";
    if (order.size() < 3) return;
    repeating.reset();
    once.start(1ms, [&] { once.start(1ms, [&] { pipe.write_end.close(); }); });
  });
  input.start(pipe.read_end.get(), [&] { input.cancel(); });
  run_until([&] { return !input.is_active(); });
  EXPECT_EQ(order, "rrr");
  EXPECT_FALSE(once.is_active());
}

TEST(Notifier, ReapsOnlyTheChildrenItWatches) {
  const pid_t other = platform::start_child({{"sh", "-c", "exit 3"}}).value();
  const pid_t watched = platform::start_child({{"sh", "-c", "exit 9"}}).value();
  for (const pid_t child : {other, watched}) {
    siginfo_t ended{};
    // WNOWAIT waits for the end without reaping, so both children have ended before the watch
    // starts and both statuses can still be collected.
    ASSERT_EQ(::waitid(P_PID, child, &ended, WEXITED | WNOWAIT), 0);
  }
  std::optional<int> status;
  ChildWatch watch;
  watch.start(watched, [&](int wait_status) { status = wait_status; });
  run_until([&] { return status.has_value(); });
  EXPECT_EQ(WEXITSTATUS(*status), 9);
  EXPECT_EQ(WEXITSTATUS(platform::wait_for_child(other).value()), 3);
}

}  // namespace
}  // namespace toolkit
