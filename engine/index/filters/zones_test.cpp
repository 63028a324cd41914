#include <gmock/gmock.h>

#include <random>
#include <string>

#include "engine/store/text/captured_fields.h"
#include "tests/support/engine/filter_fixture.h"

namespace orvex {
namespace {

class Zones : public test::FilterTest {
 protected:
  Zones() {
    path = "data/bugs/doc";
    scratch.write("text/fullmapfile",
                  "# comment\n\n"
                  "Support:Reports:bugs:document id:110:\n"
                  "Support:Reports:bugs:broken:40:(\n"
                  "Support:Reports:bugs:state:41:^State: (.*)$0\n"
                  "Support:Reports:bugs:synopsis:128:^S[a-z]*:(.*)$0\n"
                  "Support:Notes:notes:body:50:.\n");
    scratch.write("text/literal", "C++\n\nX\n" + test::repeated("filler\n", 37) + "late\n");
  }

  test::ScopedVariable home{"AVERINHOME", scratch.path()};
  test::ScopedVariable collection{"CNAME", std::nullopt};
};

TEST_F(Zones, MarksZonesAndLiteralsOfTheDocumentsCollection) {
  EXPECT_EQ(
      through("ckv", "State: open\nC++ or X\r\nXC++ C++ c++ late\nSynopsis: first\nSum: in C++"),
      "^[32;41s State: open ^[32s ^[12vC++^[11v or ^[12vX^[11v\r XC++ C++ c++ late "
      "^[32;128s Synopsis: first ^[32s ^[32;128s Sum: in ^[12vC++^[11v ^[32s");
  EXPECT_EQ(captured(), "66=in C++|");
}

TEST_F(Zones, TheSynopsisIsPlainAndWrittenOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"State: only\n", scratch.path(path)},
      {"", scratch.path(path)},
      {"Synopsis: \t\n", "no synopsis found"},
      {"Synopsis:\ta\tb\fcaf\xE9s\n", "a b caf es"},
  };
  for (const auto& [document, synopsis] : cases) {
    through("ckv", document);
    EXPECT_EQ(captured(), "66=" + synopsis + "|");
    EXPECT_EQ(error(), Error::none);
  }
}

TEST_F(Zones, LongLinesLoseNothingAndSplitNoWord) {
  const std::string line = test::repeated("caf\xE9 words ", 500) + std::string("e\0nd", 4);
  EXPECT_EQ(through("ckv", line), test::repeated("caf\xC2"
                                                 "e words ",
                                                 500) +
                                      "end");
  EXPECT_EQ(captured(), "66=" + scratch.path(path) + "|");
  expect_seeks_repeat_the_text("ckv",
                               test::repeated("State: X\n" + line.substr(0, 300) + "\n", 12));
}

TEST_F(Zones, TheFirstOpenChoosesCollectionAndOptions) {
  const test::ScopedVariable named("CNAME", "notes");
  scratch.write("text/fullmapfile", "Notes:notes:document id:110:^Id:\nReports:bugs:all:50:.\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(through("ckv/S/d", "Id: 1\ntext"), "^[32;110s Id: 1 ^[32s text");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::AllOf(testing::StartsWith("ZUVEZOZI: synopsis writing OFF!\n"),
                             testing::HasSubstr("Fullmapfile does not have datasets\n"),
                             testing::EndsWith("Zone 110 matched string: Id: 1\n")));
  through("ckv", "text");
  EXPECT_EQ(captured(), "");
}

TEST_F(Zones, EveryLineMeetsThePatternsThatNeedNoFirstByte) {
  const test::ScopedVariable named("CNAME", "notes");
  scratch.write("text/fullmapfile",
                "Notes:notes:title:12:^Title\nNotes:notes:fix:13:fix\nNotes:notes:empty:14:^$\n");
  EXPECT_EQ(through("ckv", "Title: a\nwe fix it\n\nTitle fix\nTitles\ntitle\n"),
            "^[32;12s Title: a ^[32s ^[32;13s we fix it ^[32s ^[32;14s  ^[32s "
            "^[32;12s Title fix ^[32s ^[32;12s Titles ^[32s title ");
}

// Which bytes are plain ASCII is learnt for the whole inner buffer at once, so refills and seeks
// must make it be learnt again.
TEST_F(Zones, TranslatesExactlyTheLinesThatHoldLatin1) {
  scratch.write("text/literal", "zzz\n");
  const std::string words[] = {"word", "caf\xE9", "a", "\xE9t\xE9"};
  std::mt19937 random(17);
  std::string document;
  while (document.size() < 20000) {
    for (std::size_t count = random() % 80; count > 0; --count) {
      document += words[random() % std::size(words)] + (count > 1 ? " " : "");
    }
    document += '\n';
  }
  std::string expected;
  for (const char c : document)
    expected += c == '\n'     ? " "
                : c == '\xE9' ? "\xC2"
                                "e"
                              : std::string{c};
  EXPECT_EQ(through("ckv", document), expected);
  expect_seeks_repeat_the_text("ckv", document);
}

// Every line of a map with a pattern that needs no first byte is converted by itself; without it
// the usual lines are copied in runs, and must come out the same, in pieces that tell the same.
TEST_F(Zones, UsualLinesCopiedInRunsComeOutAsOneByOne) {
  // Mostly usual words; the others are rare enough to leave long runs of usual lines.
  const std::string words[] = {"word", "a", "lit", "Xylo", "C++", "caf\xE9", "State:", "Sum:"};
  std::mt19937 random(5);
  const auto pick = [&] {
    return words[random() % 3 == 0 ? random() % std::size(words) : random() % 3];
  };
  std::string document;
  while (document.size() < 30000) {
    for (std::size_t count = random() % 70; count > 0; --count) {
      const std::string word = pick();
      document += (word == "Xylo" || word == "C++") && random() % 8 != 0 ? "word" : word;
      if (count > 1) document += ' ';
    }
    document += '\n';
  }
  const auto read = [&] {
    const Stream chain = open("ckv", document);
    std::vector<Position> places;
    std::string text;
    for (;;) {
      EXPECT_EQ(zrftell(chain.get(), places.emplace_back(zrftsize(chain.get())).data()), 0);
      const int c = zrfgetc(chain.get());
      if (c == no_byte) break;
      text += static_cast<char>(c);
    }
    return std::pair(text, places);
  };
  const auto copied = read();
  restart();
  zrfcinit(api);
  scratch.write("text/fullmapfile",
                scratch.read("text/fullmapfile") + "Support:Reports:bugs:never:42:qqqq\n");
  EXPECT_EQ(read(), copied);
  EXPECT_THAT(copied.first, testing::AllOf(testing::HasSubstr("\33[32;41s State: "),
                                           testing::HasSubstr(" \33[12vC++\33[11v ")));
}

TEST_F(Zones, NeedsTheHomeButNotItsFiles) {
  {
    const test::ScopedVariable unset("AVERINHOME", std::nullopt);
    EXPECT_EQ(through("ckv", "x"), "(refused 5)");
    EXPECT_EQ(through("ckv", "x"), "(refused 5)");
  }
  const test::ScopedVariable empty("AVERINHOME", scratch.make_directory("empty"));
  EXPECT_EQ(through("ckv", "State: X\n"), "State: X ");
}

}  // namespace
}  // namespace orvex
