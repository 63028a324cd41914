/*
 * Checks the edge cases of cutting and comparing text: empty input, pieces of exactly the longest
 * length, separators at both ends and bytes beyond ASCII.
 */
#include "platform/text.h"

#include <gmock/gmock.h>

namespace platform {
namespace {

using testing::ElementsAre;

TEST(Text, LongLinesComeInPieces) {
  EXPECT_THAT(lines_of("ab\n\nabcde\nabc\nx", 3),
              ElementsAre("ab\n", "\n", "abc", "de\n", "abc", "\n", "x"));
  EXPECT_THAT(lines_of(""), ElementsAre());
}

TEST(Text, SplittingKeepsEmptyFields) {
  EXPECT_THAT(split(":a::b:", ':'), ElementsAre("", "a", "", "b", ""));
}

TEST(Text, CaseDoesNotOrder) {
  EXPECT_EQ(compare_ignoring_case("Qds+", "qDS+"), 0);
  EXPECT_LT(compare_ignoring_case("a", "B"), 0);
  EXPECT_GT(compare_ignoring_case("ab", "A"), 0);
  // Bytes compare as unsigned, so 0xE9 is 233 and follows 'z' at 122.
  EXPECT_GT(compare_ignoring_case("\xE9", "z"), 0);
}

}  // namespace
}  // namespace platform
