// Formats, tokens, escapes, translation and dates.
#include "engine/base/text.h"

#include <gmock/gmock.h>

#include "engine/base/dates.h"
#include "engine/base/file_stream.h"
#include "engine/base/format.h"
#include "engine/base/tokens.h"
#include "engine/base/translation.h"
#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using Texts = test::EngineTest;

TEST_F(Texts, FormatsKeepTheirQuirks) {
  zresall(api, Error::locked, 255, Site{4000});
  EXPECT_EQ(formatted(api, "%s: -b %5ld %%d %c%", "name", 12, 'A'), "name: -b 12 %d 65");
  EXPECT_EQ(formatted(api, "%x %dx %hx %u", 256, -1, -1, -2), "0100 ffffffff ffff -2");
  EXPECT_EQ(formatted(api, "%S %w %w", "a\033b", Site{17}, Site::named("zrbhop")),
            "a\\Fx1bb [17] zrbhop");
  EXPECT_EQ(formatted(api, "%Fn %Fsx %Fw %Fq %d", INT32_MIN), "51 ff [4000] %F?? -OVERFLOW");
  EXPECT_EQ(formatted(api, "%P %s %d %d", 0, 5, "text"), "(NULL) (NULL) (NULL) (NULL)");

  std::string out;
  EXPECT_EQ(zrusprnt(api, out, 4, "xyzuvw"), 0);
  EXPECT_EQ(out, "xyz");
  EXPECT_EQ(zrfmtl(7, Padding::zeros, 3) + zrfmtl(42, Padding::blanks_after, 3) +
                zrfmtl(987, Padding::none, 2),
            "00742 87");
}

TEST_F(Texts, EscapesDecode) {
  const struct {
    const char* text;
    EscapeMode mode;
    int character;
  } cases[] = {{"\\E", EscapeMode::input, 27},     {"\\:", EscapeMode::plain, -58},
               {"\\072", EscapeMode::plain, -58},  {"\\101", EscapeMode::plain, 65},
               {"\\0x41", EscapeMode::plain, 65},  {"\\0xg1", EscapeMode::plain, '0'},
               {"^A", EscapeMode::plain, 1},       {"^?", EscapeMode::plain, 63},
               {"\\Fxe1", EscapeMode::plain, '~'}, {"\\Fxe1", EscapeMode::input, 0xE1},
               {"\xE1", EscapeMode::input, '~'},   {"\r\\rb", EscapeMode::input, 'b'},
               {"\033x", EscapeMode::input, 27},   {"\\0x4", EscapeMode::plain, -1}};
  for (const auto& [text, mode, character] : cases) {
    EXPECT_EQ(zrnxtc(zrfstro(api, text).get(), 0, mode), character) << text;
  }
}

TEST_F(Texts, TokensNeedTheirDelimiter) {
  const Stream in = zrfstro(api, "  \"x y\\\"z\"\n -12 'open\nfield:last");
  std::string token;
  int lines = 0;
  EXPECT_EQ(zrufcs(in.get(), token, &lines), 5);
  EXPECT_EQ(token, "x y\"z");
  EXPECT_EQ(zrufis(in.get(), &lines), -12);
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(zrufcs(in.get(), token), unclosed_token);
  EXPECT_EQ(zrugstr(in.get(), token, 4, ":\n", Delimited::skip_leading), 'l');
  EXPECT_EQ(error(), Error::too_long);
  EXPECT_EQ(zrugstr(in.get(), token, 80, ":"), ':');
  EXPECT_EQ(token, "ld");
  EXPECT_EQ(zrufcs(in.get(), token), -1);

  std::int32_t value = 0;
  EXPECT_EQ(zrufscnl(" -1,234x", ",", value), 7U);
  EXPECT_EQ(value, -1234);
  EXPECT_EQ(zrugtokn("  \"a\\\" b\" c", token, " "), 9U);
  EXPECT_EQ(token, "a\" b");
}

TEST_F(Texts, ControlSequencesGiveTheirParameters) {
  const auto in = zrfsopn(api, scratch.write("markup", "1;;3H?99999:$l1;2;3m1;2"));
  ControlSequence sequence;
  EXPECT_EQ(zrucseq(in.get(), sequence, 8), 5);
  EXPECT_THAT(sequence.parameters, ElementsAre(1, 0, 3));

  SequenceCopy copy{4, SequenceCopy::IfShort::restore};
  EXPECT_EQ(zrucseq(in.get(), sequence, 8, &copy), -1);
  EXPECT_EQ(zrfgetc(in.get()), csi);
  copy.room = 20;
  EXPECT_EQ(zrucseq(in.get(), sequence, 8, &copy), 5);
  EXPECT_THAT(sequence.parameters, ElementsAre(65530, 65520, 65535));
  EXPECT_EQ(sequence.intermediate, '$');
  EXPECT_EQ(copy.text, "\x9B?99999:$l");

  EXPECT_EQ(zrucseq(in.get(), sequence, 2), 1);
  EXPECT_EQ(zrucseq(in.get(), sequence, 8), -1);
}

TEST_F(Texts, TranslationGoesBothWays) {
  using enum CharacterSet;
  const struct {
    CharacterSet set;
    std::string external;
    std::string internal;
  } cases[] = {{ascii, "\033[p \033x \\F0x80", "\x9Bp \033x \x80"},
               {pc, "\x80\x82\xA4\xE1",
                "\xCB"
                "C\xC2"
                "e\xC4n\xFB"},
               {latin1, "\xC0\xFF\xA0\xB4\xD7\xFE",
                "\xC1"
                "A\xC8y\x9B$H\033t\xB4\xFC"},
               {ebcdic, "\xC1\x81\xF0\x40\x27\xAD\xBD", "Aa0 \x9B]"},
               {windows, "\x91\x92\x93\x94\x99", "\xA9\xB9\xAA\xBA\xD4"},
               {multinational, "\xD7\xF7\xE9",
                "\xEA\xFA\xC2"
                "e"}};
  std::string out;
  for (const auto& [set, external, internal] : cases) {
    zrnttr(api, external, out, unlimited_room, Translate::escapes, set);
    EXPECT_EQ(out, internal) << static_cast<char>(set);
    zrnttr(api, internal, out, unlimited_room, Translate::outward | Translate::escapes, set);
    EXPECT_EQ(out, external) << static_cast<char>(set);
  }
  EXPECT_EQ(zrnttr(api, "a\r\n\xB3", out, 9, Translate::inward, pc), 3);
  EXPECT_EQ(out, "a\n|");
  EXPECT_EQ(zrnttr(api, "abcde", out, 4, Translate::inward, ascii), -1);
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(zrnttr(api, "a", out, 4, Translate::inward, CharacterSet{'z'}), -1);
  EXPECT_EQ(error(), Error::unknown_name);
}

TEST(Dates, AreReadInManyOrders) {
  const struct {
    const char* text;
    Flags<Date> how;
    std::int32_t number;
  } cases[] = {{"5 Sep 1994", {}, 19940905},
               {"September 5, 94", {}, 19940905},
               {"sep-05-94", {}, 19940905},
               {"05/09/94", {}, 19940905},
               {"05/09/94", Date::month_first, 19940509},
               {"94/09/05", {}, 19940905},
               {"01000101", Date::strict, 1000101},
               {"feb 3000", {}, 20470201},
               {"5/13/94", {}, 19940101},
               {"5/13/94", Date::strict, 0},
               {"two words", Date::strict, 0}};
  for (const auto& [text, how, number] : cases) {
    EXPECT_EQ(zrudston(text, how | Date::number), number) << text;
  }
  EXPECT_EQ(zrudston("19940905"), 1021221);
  EXPECT_EQ(zrudnjss(1021221, Date::packed, 10), "  19940905");
}

TEST(Dates, AreWrittenInEachLayout) {
  const std::pair<Flags<Date>, const char*> cases[] = {
      {{}, " 5 Sep 94"},
      {Date::month_first, "Sep  5, 94"},
      {Date::year_first, "19940905"},
      {Date::numeric | Date::month_first, "09/05/94"},
      {Date::numeric | Date::year_first | Date::full_year, "1994/09/05"}};
  for (const auto& [how, text] : cases) EXPECT_EQ(zrudntos(1021221, how | Date::packed), text);
  EXPECT_EQ(zrudntos(20030102, Date::number | Date::numeric), "02/01/99");
  EXPECT_EQ(zrudntos(778772712, Date::unix_time | Date::utc | Date::long_form),
            "Mon Sep 05 13:45:12 1994\n");
}

}  // namespace
}  // namespace orvex
