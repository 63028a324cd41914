#include <gmock/gmock.h>

#include "tests/support/engine/filter_fixture.h"
#include "tests/support/engine/sample_documents.h"
#include "tests/support/hex.h"

namespace orvex {
namespace {

using test::repeated;
using test::wordperfect_document;
using testing::HasSubstr;

const auto hex = test::bytes_from_hex;
const std::string rule(80, '=');
const std::string frame_top = "¶<3v<1$@" + rule + "¶| <v";

std::string zeros(std::size_t count) { return repeated("00", count); }
std::string group(std::uint8_t code, char subfunction, const std::string& data) {
  return test::wordperfect_group(code, subfunction, hex(data));
}

struct Case {
  const char* filters;
  std::string codes;
  std::string text;
};

class WordPerfect : public test::FilterTest {
 protected:
  // What follows the default tab stops.
  std::string body(std::string_view filters, std::string_view document) {
    const std::string text = through(filters, document);
    const std::size_t end = text.find(";160;170;180;190;200;210;220;230;240;250 N");
    return text.starts_with("<5;10;15;") && end != text.npos ? text.substr(text.find('N') + 1)
                                                             : text;
  }

  const std::string footnote = group(0xD6, 0, "00 0300 01" + zeros(13) + "'See x'");
  const std::string summary_5_0 =
      hex("'today' 00 'file' 00 'caf' C0 29 01 C0 00 'Ann' 00 'Bob' 00 'none' 00");
  const std::string summary_5_1 =
      hex("'today' 00") + std::string(67, 'n') +
      hex("'type' 00 'topic' 00 'Ann' 00 00 00 'acct' 00 'keys' 00" + zeros(12));
  const std::string summary_4 = hex("F2 01 000000 'today' 0A 'Ann' 0A 'Bob' 0A 'none' 0A F2");
};

TEST_F(WordPerfect, ConvertsTheCodesOfVersion5) {
  const std::string stops = zeros(100) + "B004 6009" + repeated("FFFF", 38) + zeros(20);
  const Case cases[] = {
      {"wp", hex("0C 'a' 0C 87 0C 88 0D 0A 'b' 0D 02 A9 AA AD 8E 0A"),
       "<10$@a\f\n¶b\n[##]--\n-\n\nFIGURE [##]¶"},
      {"wp/R=70/l=2", hex("'a' 0D 'b' 0B AA AD 90"), "<70$Aa b-¶"},
      {"wp/b", hex("C3 0C C3 C4 0E C4 C3 02 C3 C3 08 C3"), "<10$@<1m<24m\n.BRK\n<3m¶"},
      {"wp", hex("C0 1A01 C0 C0 E901 C0 C0 EA01 C0 C0 0903 C0 C0 5004 C0 C0 4F04 C0 C0 0308 C0"),
       "<10$@\xC2"
       "Au~|:\xFB¶"},
      {"wp",
       hex("C1 00" + zeros(6) + "C1  C1 E0 0000 B004 0000 C1 'a' 83  C1 C0" + zeros(6) +
           "C1 83  C2" + zeros(9) + "C2  C7 01 'ck' 'k' 00 C7"),
       "<10$@\t<6:10#ya<0#y\t<0$Fk¶"},
      {"wp/l=3/p=12", group(0xD0, 1, "00000000 B004 0000") + group(0xD1, 0, "'font'") + "a",
       "<10$@a¶"},
      {"wp", group(0xD0, 4, stops) + "a", "<10$@<10;20 Na¶"},
      {"wp", "a" + footnote + "b", "<10$@a\n[[[3]See x\n]]\nb¶"},
      {"wp",
       test::wordperfect_group(0xD6, 1,
                               hex("82 2A00 00000000") + group(0xD7, 7, "00 'x' 00 'in'") + "side"),
       "<10$@\n[[<**>inside\n]]\n¶"},
      {"wp", group(0xD9, 2, "000000 'a' 0A 'b'") + "c",
       "<10$@" + frame_top + "a¶| b¶<3v" + rule + "<v<10$@<s¶c¶"},
  };
  for (const auto& [filters, codes, text] : cases)
    EXPECT_EQ(body(filters, wordperfect_document(codes)), text);
  EXPECT_EQ(body("wp", wordperfect_document(group(0xD0, 4, stops + "0000 5802"), "", 1)),
            "<10$@<15;25 N¶");
}

TEST_F(WordPerfect, ATabSetOfTheOtherMinorVersionCostsNoText) {
  const std::string stops = zeros(100) + "B004" + repeated("FFFF", 39) + zeros(20);
  EXPECT_THAT(
      body("wp", wordperfect_document(group(0xD0, 4, stops + zeros(4)) + "text", summary_5_0, 1)),
      testing::EndsWith("<10 Ntext¶"));
  EXPECT_EQ(body("wp", wordperfect_document(group(0xD0, 4, stops) + "text", "", 1)),
            "<10$@<10 Ntext¶");
}

TEST_F(WordPerfect, FramesAndCapturesTheSummaryOfVersion5) {
  EXPECT_EQ(body("wp", wordperfect_document("text", summary_5_0)),
            "<10$@" + frame_top +
                "<3vDate of Creation    : today¶| ¶| Descriptive Filename: ¶| <v<107sfile¶| ¶"
                "<3v| Subject/Account     : <vcaf\xC2"
                "e¶| ¶<3v| Author              : <97s<vAnn¶| ¶"
                "<3v| Typist              : <98s<vBob¶| ¶<3v| Comments:¶| <107s<vnone¶<3v" +
                rule + "<v<10$@<s¶text¶");
  EXPECT_EQ(captured(),
            "107=caf\xC2"
            "e|97=Ann|");
  EXPECT_EQ(body("wp/s", wordperfect_document("text", summary_5_0)), "<10$@text¶");
  EXPECT_EQ(captured(), "");

  EXPECT_THAT(
      body("wp", wordperfect_document("text", summary_5_1, 1)),
      testing::AllOf(HasSubstr("nn<3v¶| ¶| Descriptive Type:     ¶| <v<107stype"),
                     HasSubstr("| Key Words:¶| <107s<vkeys"), testing::EndsWith("<s¶text¶")));
  EXPECT_EQ(captured(), "107=topic|97=Ann|");
  EXPECT_EQ(body("wp", wordperfect_document("text", summary_5_0, 1)),
            body("wp", wordperfect_document("text", summary_5_0, 0)));
}

TEST_F(WordPerfect, RefusesWhatItCannotRead) {
  EXPECT_EQ(through("wp", wordperfect_document("text", "", 2)), "(error 62)");
  EXPECT_EQ(through("h:wp", wordperfect_document("text").replace(12, 1, "k")), "(error 62)");
  for (const char* filters : {"wp/x", "wp/l=0", "wp/p"})
    EXPECT_EQ(through(filters, ""), "(refused 8)");
  EXPECT_EQ(through("wp",
                    "\xFE\xFF"
                    "aa"),
            "");
}

TEST_F(WordPerfect, ConvertsTheCodesOfVersion4) {
  const Case cases[] = {
      {"wp", "one\r\ntwo\r\n", "one¶two¶"},
      {"wp", "a" + std::string(600, '\xFE') + repeated("b\xFE", 300),
       "a" + std::string(300, 'b') + "¶"},
      {"wp", hex("9D 94 'a' 9C 95 09 89 E1 82 E1 DC 'x' DC C8" + zeros(7) + "0C"),
       "<1m<4ma<21m<24m\t \xC2"
       "e\f¶"},
      {"wp/l=3", hex("C0 0000 0C 50 C0  C0 0000 04 50 C0  C3 00 2C 00 C3  C3 01 2C 00 C3"),
       "<8$@<6:40#y<6:#y¶"},
      {"wp", hex("C9" + zeros(20) + "84 80" + zeros(18) + "C9  F1" + zeros(104) + "F1"),
       "<5;8 N<1 N¶"},
      {"wp", hex("E6 82 00 01 03 00 00 07 E6  EF 00 00 0001 EF"), "1.3.1.257.¶"},
      {"wp", hex("D1 0000FFFF 'head' 9D FF 0000 D1  E2 00 FF 0000 'note' E2"),
       "<1m<24m\n[[note\n]]\n¶"},
  };
  for (const auto& [filters, codes, text] : cases) EXPECT_EQ(body(filters, codes), text);
}

TEST_F(WordPerfect, LabelsOnlyTheFirstSummaryOfVersion4) {
  const std::string bottom = "¶<3v" + rule + "<v<1$@<s¶";
  EXPECT_EQ(body("wp", summary_4 + summary_4 + "text"),
            frame_top +
                "<3vDate of Creation    : today¶<v| <3v¶| Author              : <97s<vAnn¶| "
                "<3v¶| Typist              : <98s<vBob¶| <3v¶| Comments:¶| <107s<vnone¶| <3v<v" +
                bottom + frame_top + "<3vtoday¶<v| Ann¶| Bob¶| none¶| " + bottom + "text¶");
  EXPECT_EQ(captured(), "97=Ann|");
}

TEST_F(WordPerfect, SeeksRepeatTheTextAndDamageIsSurvived) {
  const std::string text =
      repeated("Some words\r" + footnote + group(0xD9, 2, "000000 'comment'"), 8);
  for (const std::string& document :
       {wordperfect_document(text, summary_5_0, 1), wordperfect_document(text, summary_5_1, 1),
        repeated(summary_4 + hex("E2 FF 0000 'note' E2 F1" + repeated("FF", 105)), 2)}) {
    expect_seeks_repeat_the_text("wp", document);
    expect_damage_is_survived("wp", document);
  }
}

}  // namespace
}  // namespace orvex
