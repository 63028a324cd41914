/*
 * Checks the filters "t", "r" and "h", alone and stacked, by comparing their whole output. Longer
 * text then tests that seeks repeat it, and an unreadable input tests that a failure shows as one.
 */
#include "tests/support/engine/filter_fixture.h"

namespace orvex {
namespace {

using PlainText = test::FilterTest;

TEST_F(PlainText, EachFilterMarksWhatItKnows) {
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"t", "a\\Eb\r\n\\C1m\\t", "a^b\n<1m\t"},
      {"r", "f(\"a/*b\\n\"); /* it's \"x\" */ y",
       "f(<119s\"a/*b\\n<9v<s\"); <121s<1v/*<v it's \"x\" <s<1v*/<v y"},
      {"rc", "'\"' '/'*2 a*/b", "'\"' '/'*2 a*/b"},
      {"r", "\"open\nx\x1B\x9B\xE9", "<119s\"open<s\nx\\E\\C"},
      {"r", "#include \"x.h\"\n\"s\"", "#include \"x.h\"\n<119s\"s<s\""},
      {"h", "data-\r\n  base", "data<$a\r\n  base"},
      {"h", "a - b c-\n4 d-\fe-\n", "a - b c-\n4 d-\fe-\n"},
      {"h:t", "a-\\nb", "a<$a\nb"},
  };
  for (const auto& [filters, document, expected] : cases) {
    EXPECT_EQ(through(filters, document), expected);
  }
}

TEST_F(PlainText, SeeksRepeatTheText) {
  // The 700 blanks lie below the hyphen filter's limit of 2048, so the last hyphen still joins its
  // word across them.
  const std::string document =
      test::repeated("/* a long\\E com-\n  ment */ \"and a string\" ", 40) + "wide-" +
      std::string(700, ' ') + "\ngap";
  for (const char* filters : {"t", "r", "h", "h:r:t"})
    expect_seeks_repeat_the_text(filters, document);
}

TEST_F(PlainText, AFailureBelowIsNotTakenForTheEnd) {
  // The directory opens, and the trouble shows only on reading. Both layers then have an empty
  // batch, which must not pass for the end of the text.
  const Stream chain = zrfopn(api, scratch.make_directory("unreadable"), "h:t");
  ASSERT_TRUE(chain);
  EXPECT_EQ(zrfgetc(chain.get()), no_byte);
  EXPECT_TRUE(chain->failed());
}

}  // namespace
}  // namespace orvex
