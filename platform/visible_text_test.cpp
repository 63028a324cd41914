/*
 * Checks visibly_quoted from outside: which bytes turn into escapes, and where a text that is too
 * long is cut.
 */
#include "platform/visible_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::string_literals;

TEST(VisibleText, ShowsControlBytesAndBrokenCharactersAsEscapes) {
  // The texts are std::string, and the one with a zero byte has the s suffix, since a plain
  // literal would end at that byte.
  const struct {
    std::string text;
    std::string quote;
  } cases[] = {
      {"4\x1b[2J1", R"("4\x1b[2J1")"},
      {"a\0b"s, R"("a\0b")"},
      {"no\rtes\n\t", R"("no\rtes\n\t")"},
      {"\x7f\x01", R"("\x7f\x01")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84\""},
      {"\xc2\x9b"
       "2J",
       R"("\xc2\x9b2J")"},
      {"\xff\xc3", R"("\xff\xc3")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\xe2\x82x", R"("\xe2\x82x")"},
  };
  for (const auto& [text, quote] : cases) EXPECT_EQ(visibly_quoted(text, 80), quote) << quote;
}

TEST(VisibleText, CutsBetweenCharacters) {
  constexpr std::string_view e_acute = "\xc3\xa9";
  std::string eighty;
  for (int count = 0; count < 80; ++count) eighty += e_acute;
  EXPECT_EQ(visibly_quoted(eighty, 80), '"' + eighty + '"');
  EXPECT_EQ(visibly_quoted(eighty + "x", 80),
            '"' + eighty.substr(0, 77 * e_acute.size()) + "...\"");
  const std::string xs(76, 'x');
  // The 76 and the escape's 4 make exactly 80, so nothing is cut.
  EXPECT_EQ(visibly_quoted(xs + "\x1b", 80), '"' + xs + "\\x1b\"");
  // One more makes 81: the room falls to 77, the escape no longer fits after 76, and the quote
  // ends up 79 wide.
  EXPECT_EQ(visibly_quoted(xs + "\x1b" + "y", 80), '"' + xs + "...\"");
  EXPECT_EQ(visibly_quoted(std::string(75, 'x') + "\x1b" + "yz", 80),
            '"' + std::string(75, 'x') + "...\"");
}

}  // namespace
}  // namespace platform
