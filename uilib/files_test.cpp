/*
 * Checks the path expansions, the directory walk and listing, and the arithmetic behind the
 * chooser's rows and double clicks. The listing tests build real files in a scratch directory,
 * since the code under test asks the file system itself. No test here opens a popup.
 */
#include <gmock/gmock.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/scratch.h"
#include "uilib/file_chooser.h"
#include "uilib/paths.h"

namespace uilib {
namespace {

using Entries = std::vector<DirectoryEntry>;
using namespace std::chrono_literals;

TEST(Paths, TheTwoExpansionsDifferInTheirRules) {
  // AV and AV_2 are both set to show where a name ends: in "$AV_2" the chooser's rule reads AV and
  // keeps "_2", while the plain rule reads AV_2.
  const test::ScopedVariable home("HOME", "/home/ann"), short_name("AV", "x"),
      long_name("AV_2", "y"), unset("NOPE", std::nullopt);
  // Looked up, as root's home differs between systems.
  const std::string root = ::getpwnam("root")->pw_dir;
  const struct {
    std::string typed, chooser, plain;
  } cases[] = {{"~", "/home/ann/", "/home/ann"},
               {"~/src/  ", "/home/ann/src/", "/home/ann/src/  "},
               {"~root", root + "/", root},
               {"~root/$AV", root + "/x", root + "/x"},
               {"~no-such-user/a", "~no-such-user/a", "~no-such-user/a"},
               {"\\~/a", "~/a", "\\~/a"},
               {"a/~/$NOPE/$", "a/~/$NOPE/$", "a/~/$NOPE/$"},
               {"$AV_2", "x_2", "y"},
               {"${AV_2}z${NOPE}${AV", "yz${NOPE}${AV", "${AV_2}z${NOPE}${AV"},
               {"\\$AV", "$AV", "\\x"},
               {" \t", "", " \t"}};
  for (const auto& [typed, chooser, plain] : cases) {
    EXPECT_EQ(expand_path(typed), chooser);
    EXPECT_EQ(wk_expand_pathname(typed), plain);
  }
  const test::ScopedVariable homeless("HOME", std::nullopt);
  EXPECT_EQ(expand_path("~/a"), "~/a");
}

TEST(Paths, BuilderFilesGetTheirSuffixOnce) {
  EXPECT_EQ(dvo_expand_gil_path(" a.G"), "a.G");
  EXPECT_EQ(dvo_expand_proj_path("a.G"), "a.G.P");
  // With the two characters of ".G", 1021 letters make 1023, which still fits; one letter more is
  // refused.
  EXPECT_TRUE(dvo_expand_gil_path(std::string(1021, 'a')));
  EXPECT_FALSE(dvo_expand_gil_path(std::string(1022, 'a')));
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(DirectoryListing, APathIsFollowedAsFarAsItsDirectoriesGo) {
  const test::ScratchDirectory top;
  const auto here = top.make_directory("here");
  top.write("there/file", "");
  EXPECT_EQ(walk_path("../there/file", here), (SplitPath{top.path("there"), "file"}));
  EXPECT_EQ(walk_path("missing/file", here), (SplitPath{here, "missing/file"}));
  // Empty and "." components are skipped, and the trailing '/' leaves no name behind.
  EXPECT_EQ(walk_path(top.path() + "//./there/", here), (SplitPath{top.path("there"), ""}));
  EXPECT_EQ(walk_path("../..", "/"), (SplitPath{"/", ""}));
  EXPECT_EQ(walk_path("etc", "/"), (SplitPath{"/etc", ""}));
}

TEST(DirectoryListing, TellsKindsApartAndAppliesTheRules) {
  const test::ScratchDirectory top;
  for (const auto* name : {"#first", ".hidden", "b.txt", "core", "Zoo/inner"}) top.write(name, "");
  top.write_script("run", "");
  ASSERT_EQ(::symlink("nowhere", top.path("link").c_str()), 0);
  // Mode 0600 has no execute bit, so the pipe gets as far as the check for a regular file.
  ASSERT_EQ(::mkfifo(top.path("pipe").c_str(), 0600), 0);

  using enum EntryKind;
  // Byte order puts '#' before capitals and capitals before small letters.
  EXPECT_EQ(list_directory(top.path(), {}), (Entries{{"..", parent},
                                                     {"#first", document},
                                                     {"Zoo", folder},
                                                     {"b.txt", document},
                                                     {"core", system_document},
                                                     {"link", broken_link},
                                                     {"pipe", system_document},
                                                     {"run", executable}}));
  const auto is_not_pipe = [&](const std::string& path) { return path != top.path("pipe"); };
  EXPECT_EQ(
      list_directory(top.path(), {"\\(dd\\)\\{1\\}\\|pe$", is_not_pipe, true}),
      (Entries{{"..", parent}, {".hidden", accepted}, {"Zoo", folder}, {"link", broken_link}}));
  EXPECT_FALSE(list_directory(top.path("b.txt"), {}));

  testing::internal::CaptureStderr();
  // An unclosed group does not compile, so the listing must equal one without rules. The empty
  // pattern on the right prints nothing, which leaves one message to match.
  EXPECT_EQ(list_directory(top.path(), {"\\("}), list_directory(top.path(), {}));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("dfm: Error [0-9]+ compiling regular expression .regexp.\n"));
}

TEST(FileChooser, CountsARowOfWhichAThirdFits) {
  // A remainder of 6 out of 20 is exactly three tenths and does not count; 7 does.
  EXPECT_EQ(rows_that_fit(106, 20), 5);
  EXPECT_EQ(rows_that_fit(107, 20), 6);
}

TEST(DoubleClick, NeedsTheSameRowWithinTheUsersTime) {
  toolkit::Defaults defaults;
  DoubleClick usual(defaults);
  EXPECT_FALSE(usual.completes(1, 0ms));
  // Whole tenths are compared: 499 ms counts as 4 and passes, while the 500 ms up to the next
  // click count as 5 and fail.
  EXPECT_TRUE(usual.completes(1, 499ms));
  EXPECT_FALSE(usual.completes(1, 999ms));
  EXPECT_FALSE(usual.completes(2, 1000ms));

  for (const auto* line : {"Brevant.MultiClickTimeout: 9", "brevant.multiclicktimeout: 9"}) {
    toolkit::Defaults slow_hands;
    slow_hands.merge_text(line);
    DoubleClick slow(slow_hands);
    slow.completes(1, 0ms);
    // Nine tenths exceed the usual four, so this holds only if the line's spelling was recognised.
    EXPECT_TRUE(slow.completes(1, 900ms)) << line;
  }
}

}  // namespace
}  // namespace uilib
