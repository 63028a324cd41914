#include "platform/pattern.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Pattern, MatchesAsItsSyntaxSays) {
  const struct {
    const char* pattern;
    const char* matching;
    const char* other;
  } cases[] = {
      {"^Bug Id:", "Bug Id: 4", " Bug Id: 4"},
      {"Id:", "Bug Id: 4", "Bug id: 4"},
      {"^ab*c+$", "acc", "abcd"},
      {"^xa{0,2}y", "xy", "xaaay"},
      {"a{2}b{1,}", "xaab", "aa"},
      {"a|b?", "a|b?", "a"},
      {"a^b", "a^b", "ab"},
      {"*a", "*a", "a"},
      {"\\(\\.\\w\\1", "(.w1", "(xw1"},
      {"^[]a-c^-]+$", "]b^-", "d"},
      {"^[^a-z\\]$", "\xE9", "\\"},
      {"^[[:a]+$", ":[a", "b"},
      {"[-^]", "^", "a"},
      {"^(ab)+$", "abab", "aba"},
      {"^x(a(bc)d.)*y", "xy", "xabcy"},
      {"^(ab*)c", "ac", "bc"},
  };
  for (const auto& [text, matching, other] : cases) {
    const auto pattern = Pattern::compile(text);
    ASSERT_TRUE(pattern) << text;
    EXPECT_TRUE(pattern->matches(matching)) << text;
    EXPECT_FALSE(pattern->matches(other)) << text;
  }
}

TEST(Pattern, ReturnsMarkedParts) {
  const auto pattern = Pattern::compile("(Re: )*([a-z]+)$1 (.*)$0$");
  EXPECT_EQ(pattern->part("1 Re: Re: disk is full", 0), "is full");
  EXPECT_EQ(pattern->part("1 Re: Re: disk is full", 1), "disk");
  EXPECT_FALSE(pattern->part("1 Re: Re: disk is full", 2));
  EXPECT_FALSE(pattern->part("NO", 0));
}

TEST(Pattern, RefusesWhatIsMalformed) {
  for (const char* text :
       {"(a", "a)", "[a", "[]", "[z-a]", "a\\", "a{", "a{x}", "a{3,2}", "a{256}"}) {
    EXPECT_FALSE(Pattern::compile(text)) << text;
  }
}

}  // namespace
}  // namespace platform
