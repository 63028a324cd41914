/*
 * Builds small documents in memory, sends them through a filter chain and compares the resulting
 * text and control sequences. The expected strings show a sequence where a property changes, so
 * the surrounding runs matter as much as the one under test. The fixture supplies a shared table,
 * a set of summary strings and a builder for DOS files. The last test joins them into longer input
 * for seeking and damage.
 */
#include <gmock/gmock.h>

#include "tests/support/engine/filter_fixture.h"
#include "tests/support/engine/sample_documents.h"
#include "tests/support/hex.h"

namespace orvex {
namespace {

using test::repeated;
using test::WordDocument;

const auto hex = test::bytes_from_hex;

class Word : public test::FilterTest {
 protected:
  // What follows the first paragraph's default margins.
  std::string body(const WordDocument& document, std::string_view filters = "ww/s") {
    // Any other opening is returned whole, so refusals and the margins of a table cell can be
    // compared in full.
    const std::string text = through(filters, document.bytes());
    return text.starts_with("<80$A<1$@") ? text.substr(text.find('@') + 1) : text;
  }

  static std::string dos_document(const std::string& text) {
    // Two bytes and 126 zeros make a header of 128; the number at offset 14 is where the text
    // ends. The word formatting lies behind that point and must not show up in the output.
    std::string header = hex("31BE") + std::string(126, '\0');
    return header.replace(14, 4, test::little_endian(128 + text.size(), 4)) + text + "formatting";
  }

  const std::string in_table = hex("18 01");
  // The boundaries -108, 2000 and 4000, with a gap of 108.
  const std::string row_end = hex("18 01 19 01 94 6C00 9A 0700 02 94FF D007 A00F");
  const std::vector<WordDocument::Run> table = {
      {"a\r\a", in_table}, {"b\r\a", in_table}, {"\r\a", row_end}, {"after\r\n"}};
  const std::vector<std::string> summary = {
      "", std::string(250, 't'), "Caf\xE9", "", "key\tword", "c", "Ann", "Bob"};
};

TEST_F(Word, ConvertsTheSpecialCharacters) {
  // A field without a 14 shows nothing, and one with it shows just what follows, here the 3. The
  // expected string is split after C2 because the hex escape would otherwise take in the e and the
  // 3.
  EXPECT_EQ(
      body({{{hex(
          "'a' 0D0A 'b' 0D 'c' 0A 0B 0C 09 1E 1F A0 01 93 E9 13 'PAGE' 15 13 'x' 14 '3' 15")}}}),
      "a¶bc¶\n\f\t<$I<$H\xAA\xC2"
      "e3");
}

TEST_F(Word, ShowsChangesOfCharacterProperties) {
  // The hidden run leaves no trace, not even its line end.
  EXPECT_EQ(body({{{"a"},
                   {"b", "", hex("01 00 08 000000000000 20")},
                   {"c"},
                   {"hidden\r\n", "", hex("80")},
                   {"d", "", hex("02 04")}}}),
            "a<1;4mb<21;24mc<3;9md");
  EXPECT_EQ(body({.runs = {{"a", "", hex("04 20 0000000000 10")}}, .is_version_two = false}),
            "<9;4ma");
}

TEST_F(Word, ShowsChangesOfParagraphProperties) {
  const std::pair<std::string, const char*> cases[] = {
      {"11 A005 13 30FD", "<4$@b<9$@c¶<1$@"},
      {"10 A005 13 2001 15 7800 16 7800", "<70$A¶  bc¶¶<80$A"},
      {"05 01", "<6:39#ybc¶<0#y"},
      {"05 03 26 0000", "<2 Fbc¶<0 F"},  // The border's operand is too short.
      {"0F 08 00 02 A005 3011 00 00",
       "<9;29;34;39;44;49;54;59;64;69;74;79 Nbc¶<4;9;14;19;24;29;34;39;44;49;54;59;64;69;74;79 N"},
  };
  // The properties sit on the middle paragraph, so the expected text covers both the change and
  // the way back.
  for (const auto& [properties, text] : cases) {
    EXPECT_EQ(body({{{"a\r\n"}, {"bc\r\n", hex(properties)}, {"d"}}}),
              "a¶" + std::string(text) + "d");
  }
  const WordDocument tabbed{{{"a\r\n", hex("0F 05 00 01 A005 00")}, {"b"}}};
  EXPECT_THAT(body(tabbed, "ww/s/p=1/r=5"), testing::EndsWith("a¶<1;2;3;4 Nb"));
  EXPECT_THAT(body(tabbed, "ww/s/p=1/r=255"), testing::EndsWith(" Nb")) << "longer than a fill";
  EXPECT_THAT(body(tabbed, "ww/s/p=1440/r=255"), testing::EndsWith("a¶b"));
  // These values must give the same text as having no such options.
  EXPECT_EQ(body(tabbed, "ww/s/p=2000/r=300/l=80"), body(tabbed));
}

TEST_F(Word, LaysCellsOutByTheirRow) {
  // The row's properties stand at its end, behind both cells, yet the first cell must already be
  // laid out by them.
  EXPECT_EQ(body({table}, "ww/s/r=30"),
            "<12$A<1$@a<26$A<14$@\tb<30$A<1$@<4;9;14;19;24;29 N\t¶¶after¶");
}

TEST_F(Word, ResolvesStylesAndCutsALoopOfBases) {
  // Style 0 is bold; style 1, italic and indented, is based on it; style 2 on itself.
  const std::string sheet =
      hex("0000  0800 01 'n' 01 'q' 01 'l'  0700 01 01 01 02 FF"
          "0F00 FF 0A 01 000000000000 11 A005 FF  0300 00DE 0000 0002");
  const WordDocument document{
      {{"a\r\n"}, {"b\r\n", "", hex("01"), 1}, {"c\r\n", "", "", 2}, {"d", "", "", 254}},
      {},
      sheet};
  // In b the run's bold inverts the bold inherited from style 0, leaving italic. Style 2 loops and
  // so has neither. Code 254 has no name: its bold cancels that of style 0 and the underline
  // remains.
  EXPECT_EQ(body(document, "ww/s/b"), "<1ma¶<9$@<21;3mb¶<1$@<23mc¶<4m\n.BRK\n¶d");
  EXPECT_EQ(body({document.runs, {}, sheet + '\0'}), "(refused 6)");
}

TEST_F(Word, WritesAndCapturesTheSummary) {
  EXPECT_EQ(body({{{"text"}}, summary}, "ww"),
            "<3vAuthor:    <v<97sAnn<3v¶Saved By:  Bob¶Title:     <v<110sCaf\xC2"
            "e<3v¶Subject:   ¶"
            "Keywords:  <v<104skey\tword<3v¶Comments:  c¶¶<v<s<80$A<1$@text");
  // The tab in the keywords is captured as a space, while the shown text keeps it.
  EXPECT_EQ(captured(),
            "97=Ann|110=Caf\xC2"
            "e|104=key word|");
}

TEST_F(Word, ReadsAContainersMemberAndRefusesWhatItCannotRead) {
  std::string file = WordDocument{{{"text"}}}.bytes();
  // The three dots put the member at offset 3, which both chains below refer to.
  const std::string box = "..." + test::container_member("m", file);
  EXPECT_EQ(through("ww/s:s3", box), "<80$A<1$@text");
  EXPECT_EQ(through("ww/s:l/r/00000003", box), "<80$A<1$@text");
  EXPECT_EQ(through("ww", file.substr(0, 1200)), "(refused 6)");
  EXPECT_EQ(through("ww/q", file), "(refused 62)");
  // The replacement alters the file itself, so this check has to stay last.
  EXPECT_EQ(through("ww", file.replace(10, 1, "\x04")), "(refused 62)");
}

TEST_F(Word, ConvertsDosTextAndCopiesAnythingElse) {
  EXPECT_THAT(through("ww", dos_document(hex("'a' 0D 07 82 C4 FF 13 'x' 15 0B 0D0A"))),
              testing::AllOf(testing::StartsWith("<5;10;15;"),
                             testing::EndsWith(";245;250 N<10$@<74$Aa \xC2"
                                               "e<$I<$H\n¶")));
  // Without a known header even the control byte 13 comes through unchanged.
  EXPECT_EQ(through("ww", "plain\r\n\x13"), "plain\r\n\x13");
  EXPECT_EQ(through("ww", ""), "");
}

TEST_F(Word, SeeksRepeatTheTextAndDamageIsSurvived) {
  WordDocument document{{}, summary};
  document.associated_strings[2] = std::string(255, '\xE9');
  for (int i = 0; i < 3; ++i) {
    document.runs.insert(document.runs.end(), table.begin(), table.end());
    // Every round adds four runs, so 4 * i + 1 is the second cell of round i, which grows by 300
    // characters. The round's last run is then replaced by twenty lines with fields and a hanging
    // indent.
    document.runs[4 * i + 1].text.insert(0, repeated("long cell ", 30));
    document.runs.back() = {repeated("\x13x\x14words\r\n", 20), hex("13 30FD 16 0100"), hex("03")};
  }
  for (const std::string& file :
       {document.bytes(), dos_document(repeated("\x13x\x14words\r\n", 100))}) {
    expect_seeks_repeat_the_text("ww", file);
    expect_damage_is_survived("ww/p=1440", file);
  }
}

}  // namespace
}  // namespace orvex
