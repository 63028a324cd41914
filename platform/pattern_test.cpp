/*
 * Checks patterns through their public interface: what they match, which first byte they promise,
 * which parts they return and what is refused. The first two tests walk tables of patterns with
 * sample texts. The promised byte is checked against the regex library, run on the translated
 * expression.
 */
#include "platform/pattern.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <optional>
#include <string>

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
    // Stops the test here, since the next lines dereference the result.
    ASSERT_TRUE(pattern) << text;
    EXPECT_TRUE(pattern->matches(matching)) << text;
    EXPECT_FALSE(pattern->matches(other)) << text;
  }
}

// The library, asked directly, since `matches` itself trusts the first byte.
bool library_matches(const Pattern& pattern, const std::string& text) {
  regex_t regex;
  // An expression that the library refuses counts as no match, so the caller's check of the
  // matching text fails.
  if (::regcomp(&regex, pattern.expression().c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  const bool found = ::regexec(&regex, text.c_str(), 0, nullptr, 0) == 0;
  ::regfree(&regex);
  return found;
}

TEST(Pattern, TellsTheByteThatEveryMatchBeginsWith) {
  const struct {
    const char* pattern;
    std::optional<char> first;
    const char* matching;
  } cases[] = {
      {"^Document ID:", 'D', "Document ID: 7"},
      {"^(Linux.*)$0", 'L', "Linux kernel"},
      {"^:Authors*: .*[a-z]", ':', ":Author: me"},
      {"^\\.x", '.', ".x"},
      {"^a*b", std::nullopt, "b"},
      {"^(ab)*c", std::nullopt, "c"},
      {"^a{0,1}b", std::nullopt, "b"},
      {"^[ab]c", std::nullopt, "bc"},
      {"^.a", std::nullopt, "xa"},
      {"^$", std::nullopt, ""},
      {"Linux", std::nullopt, "A Linux"},
  };
  for (const auto& [text, first, matching] : cases) {
    const auto pattern = Pattern::compile(text);
    ASSERT_TRUE(pattern) << text;
    EXPECT_EQ(pattern->first_byte(), first) << text;
    // Shows that the sample really matches; otherwise the failures expected below would prove
    // nothing.
    EXPECT_TRUE(library_matches(*pattern, matching)) << text;
    if (!first) continue;
    std::string other = matching;
    // Puts every other byte in first place, and none may match. Byte 0 is left out because it
    // would end the text.
    for (int byte = 1; byte < 256; ++byte) {
      other[0] = static_cast<char>(byte);
      if (other[0] == *first) continue;
      EXPECT_FALSE(library_matches(*pattern, other)) << text << " " << byte;
    }
  }
}

TEST(Pattern, ReturnsMarkedParts) {
  // Marks need not follow the order of the groups: $1 is the second group here and $0 the third.
  // The last "$" has no digit after it and means the end.
  const auto pattern = Pattern::compile("(Re: )*([a-z]+)$1 (.*)$0$");
  EXPECT_EQ(pattern->part("1 Re: Re: disk is full", 0), "is full");
  EXPECT_EQ(pattern->part("1 Re: Re: disk is full", 1), "disk");
  EXPECT_FALSE(pattern->part("1 Re: Re: disk is full", 2));
  EXPECT_FALSE(pattern->part("NO", 0));
}

TEST(Pattern, RefusesWhatIsMalformed) {
  // "a{3,2}" gets through the translator, which checks each count by itself, and is refused by
  // regcomp. In "[]" the bracket is a member, so the set is never closed.
  for (const char* text :
       {"(a", "a)", "[a", "[]", "[z-a]", "a\\", "a{", "a{x}", "a{3,2}", "a{256}"}) {
    EXPECT_FALSE(Pattern::compile(text)) << text;
  }
}

}  // namespace
}  // namespace platform
