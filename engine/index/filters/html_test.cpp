/*
 * Runs small HTML documents through "chtml" and compares the whole list of sections, then checks
 * what the trace writes and where it refuses to write. In the expected texts "<" stands for CSI
 * and "∅" for NUL. The fixture points the trace at a scratch file before a test opens a filter.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/index/filters/html_trace.h"
#include "tests/support/engine/filter_fixture.h"

namespace orvex {
namespace {

using namespace std::string_literals;

class Html : public test::FilterTest {
 protected:
  Html() { trace_to("xlog"); }
  void trace_to(const char* name) { api->state.get<HtmlTraceFile>().path = scratch.path(name); }

  const std::string manual =
      "<html><Title>The\n <b>Guide</b></title>\ntext <h5>no</h5>\n"
      "<h2 align=left>One</H2>\n<a href=x><A Name = \"intro\"></a><h1>Two <i>b</></>rest";
};

TEST_F(Html, ListsEachSection) {
  EXPECT_EQ(through("chtml!t/@:s!@", manual),
            "<110sThe Guide∅<111sOne∅<112s3∅<114s<NULL>∅<6st/71:s!@∅∅"
            "<110sThe Guide∅<111sTwo b∅<112s0∅<114sINTRO∅<6st/116:s!@∅∅");
  // The end of the input closes a header too, and a list without "@" is passed on unchanged.
  EXPECT_EQ(through("chtml!t", "<h3>cut"), "<110s∅<111scut∅<112s0∅<114s<NULL>∅<6st∅∅");
  EXPECT_EQ(through("chtml!t", "<title>no sections</title>"), "");
  EXPECT_EQ(through("chtml", manual), "(refused 8)");
  expect_damage_is_survived("chtml!t/@", manual);
}

TEST_F(Html, TextsAreBoundedAndCannotForgeAnEntry) {
  const std::string list = "t/@!" + std::string(200, 'l');
  // The literal is split because the hex escape would otherwise take the 6 as a further digit; the
  // suffix keeps the leading NULs.
  const std::string forged =
      "\0\0\x9B"
      "6ssw"s;
  // The header starts at 7 + 7 + 8 + 209 + 4 = 235. The anchor's tag has 208 bytes, below the
  // limit of 255, so its name is still read and then cut to 103.
  EXPECT_EQ(
      through("chtml!" + list, "<title>" + forged + "</title><a name=" + std::string(200, 'n') +
                                   "><h1>" + std::string(200, 'h') + "</h1>"),
      "<110s6ssw∅<111s" + std::string(80, 'h') + "∅<112s0∅<114s" + std::string(103, 'N') +
          "∅<6st/235!" + std::string(200, 'l') + "∅∅");
}

TEST_F(Html, TracesOnlyIntoAPrivateFileOfItsOwn) {
  through("chtml!t", manual);
  EXPECT_THAT(scratch.read("xlog"),
              testing::StartsWith("entered htopen\nexited htopen\nentered htfill\n"));
  EXPECT_THAT(scratch.read("xlog"), testing::HasSubstr("LINENO\n0\nTAG\nINTRO\n"));
  struct stat status {};
  ::stat(scratch.path("xlog").c_str(), &status);
  EXPECT_EQ(status.st_mode & 0777, 0600U);

  const std::string victim = scratch.write("victim", "kept");
  ASSERT_EQ(::symlink(victim.c_str(), scratch.path("soft").c_str()), 0);
  ASSERT_EQ(::mkfifo(scratch.path("pipe").c_str(), 0600), 0);
  for (const std::string name : {"soft", "pipe", "hard"}) {
    // The hard link is made only in its own turn. Until then the victim has a single link, so the
    // case "soft" does not depend on the link count.
    ASSERT_TRUE(name != "hard" || ::link(victim.c_str(), scratch.path(name).c_str()) == 0);
    trace_to(name.c_str());
    EXPECT_THAT(through("chtml!t", manual), testing::HasSubstr("INTRO"));
  }
  EXPECT_EQ(scratch.read("victim"), "kept");
}

TEST_F(Html, TracesNothingIntoAnotherUsersFile) {
  const std::string planted = scratch.write("xlog", "");
  // With another owner the file fails the trace's owner test, even for root, who could write to
  // it.
  if (::chown(planted.c_str(), ::geteuid() + 1, ::getegid()) != 0) {
    GTEST_SKIP() << "only root can give a file away";
  }
  EXPECT_THAT(through("chtml!t", manual), testing::HasSubstr("INTRO"));
  EXPECT_EQ(scratch.read("xlog"), "");
}

}  // namespace
}  // namespace orvex
