/*
 * Feeds small stop files to zruswset and compares the words, class overrides, errors and messages
 * that come out. The load helper writes the text and starts the message log afresh, so messages()
 * shows what the latest load alone had to say. A refused file is checked first by its empty result
 * and then by error().
 */
#include "engine/store/text/stop_file.h"

#include <gmock/gmock.h>

#include "platform/files.h"
#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class StopFile : public test::EngineTest {
 protected:
  std::optional<ZRSTOPSET> load(std::string_view text, const std::string& filter = "s") {
    const platform::StdioFile messages(std::fopen(scratch.path("messages").c_str(), "w"));
    return zruswset(api, {.file = scratch.write("stop", text), .filter = filter}, messages.get());
  }
  std::string messages() const { return scratch.read("messages"); }

  // Counts down, so numbers(3) gives "3 2 1 ", which is three different words.
  static std::string numbers(int count) {
    std::string text;
    while (count > 0) text += std::to_string(count--) + ' ';
    return text;
  }
};

TEST_F(StopFile, GivesClassesAndWordsInUpperCase) {
  const auto set = load("# classes\nadj = '_\\055'\n\nStopList =\nthe ab # not this\r\nba\x85last");
  ASSERT_TRUE(set);
  EXPECT_THAT(set->words, ElementsAre("THE", "AB", "BA", "LAST"));
  // The doubled backslash leaves \055 in the file, and octal 055 is the hyphen.
  EXPECT_EQ(set->overrides.at(0).name + set->overrides.at(0).members, "ADJ_-");
  EXPECT_TRUE(zruswis(*set, "AB") && zruswis(*set, "BA"));
  EXPECT_FALSE(zruswis(*set, "the"));
  EXPECT_THAT(load("a\033[$Hb \033[5sno \033[32sc\033[1v no\033[0v\033Ed\033[$Ie")->words,
              ElementsAre("A", "B", "C", "D-E"));
  EXPECT_FALSE(zruswis(*load(""), ""));
}

TEST_F(StopFile, EveryFaultIsReportedWithItsLine) {
  // One load must report all nine faults, so reading has to go on after a fault.
  EXPECT_FALSE(
      load("= x\nXYZ = 'a'\ngra = 'a'\nAL = x\nAL = 'open\nAL = 'a' b\nAL 'a'\nword\nmore = \n"));
  EXPECT_EQ(error(), Error::syntax);
  for (const char* line :
       {"1, at \"=\": a line must", "2, at \"XYZ\": this is not", "3, at \"GRA\"",
        "4, at \"X\": the members", "5, at \"open\": the closing", "6, at \"B\": the line should",
        "7, at \"a\": = is", "8, at \"end of line\": the stop words must follow",
        "9, at \"=\": only words"}) {
    EXPECT_THAT(messages(), HasSubstr(line));
  }
}

TEST_F(StopFile, LimitsAndDuplicatesHaveTheirErrors) {
  EXPECT_TRUE(load(std::string(10000, ' ')));
  // These 1024 words take 4013 characters, so the length tested above plays no part.
  EXPECT_TRUE(load(numbers(1024)));
  const std::pair<std::string, Error> cases[] = {{std::string(10001, ' '), Error::too_long},
                                                 {numbers(1025), Error::busy},
                                                 {numbers(12) + numbers(12), Error::syntax}};
  for (const auto& [text, expected] : cases) {
    EXPECT_FALSE(load(text));
    EXPECT_EQ(error(), expected);
  }
  // Twelve words are listed twice, yet the log has 11 lines, fewer than one for each duplicate.
  EXPECT_EQ(std::ranges::count(messages(), '\n'), 11);
  EXPECT_FALSE(load("the", "nonesuch"));
  EXPECT_EQ(error(), Error::unknown_filter);
  EXPECT_THAT(messages(), HasSubstr("\tSTF : nonesuch\n"));
}

}  // namespace
}  // namespace orvex
