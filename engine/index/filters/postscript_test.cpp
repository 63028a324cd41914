// The filters ps and zs.
#include "platform/text.h"
#include "tests/support/engine/filter_fixture.h"

namespace orvex {
namespace {

using namespace std::string_literals;
using test::repeated;
using PrintedText = test::FilterTest;

// Each case names a chain, a document and the text expected from it; a chain that is refused
// yields its result in brackets.
TEST_F(PrintedText, TakesTheStringsOfThePages) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"ps", "(no) def\n%%EndProlog\n(\\256x \\(a\\)) show (b) show\n", "fix (a) b "},
      {"ps", "%%Pages: (no)\n%\n%%Page: (no)\n(a(b)c) % (no)\n<28> (d\\\ne\\n\\1\\337)",
       "a(b)c de\n fl "},
      {"ps", "(no) show", ""},
      {"ps/A", "(yes) def", "yes "},
      {"ps/a", "%%BeginBinary: 5\n(no) (a) x %%BeginBinary: 9\n(b", "a b"},
      {"ps/q", "", "(refused 8)"},
  };
  for (const auto& [filters, document, text] : cases) EXPECT_EQ(through(filters, document), text);
}

TEST_F(PrintedText, BreaksLinesAtBlanksAndCarriesNothingOver) {
  const std::string document = repeated("(several words) show\n", 300);
  // The stream is dropped after one character, so the full read that follows would show text or
  // state left over from it.
  zrfgetc(open("ps/a", document).get());
  std::string text = through("ps/a", document);
  for (const std::string_view line : platform::lines_of(text)) {
    EXPECT_TRUE(line.ends_with(" \n") ? line.size() > 68 && line.size() <= 76
                                      : !line.ends_with('\n'))
        << line;
  }
  // Without its line feeds the text must be the joined strings again, so a break adds a line feed
  // and replaces no blank.
  std::erase(text, '\n');
  EXPECT_EQ(text, repeated("several words ", 300));
  // With no blank to break at, 80 characters are cut after 75, and the other five go on the next
  // line.
  EXPECT_EQ(through("ps/a", "(" + std::string(80, 'w') + ")"), std::string(75, 'w') + "\nwwwww ");
}

TEST_F(PrintedText, StringsKeepsRunsOfFourOrMore) {
  // The filter begins inside a run, so xy is kept with only two characters, while hi after a zero
  // byte is too short.
  EXPECT_EQ(through("zs", "xy\0cdefg\0hi"s), "xy\ncdefg\n");
  // The second backspace takes back the b; the first finds no text to take. The later abc is
  // dropped, since \xE9 does not count towards a run's first four characters.
  EXPECT_EQ(through("zs", "\bab\bc\xE9\001abc\xE9wxyz"s),
            "ac\xC2"
            "e\nwxyz");
}

TEST_F(PrintedText, SeeksRepeatTheTextAndDamageIsSurvived) {
  const std::string document =
      "%%Page:\n" +
      repeated("(a (nested) string\\t" + std::string(90, 'w') + ") \1ab\1 show\n", 12);
  for (const char* filters : {"ps", "zs"}) {
    expect_seeks_repeat_the_text(filters, document);
    expect_damage_is_survived(filters, document);
  }
}

}  // namespace
}  // namespace orvex
