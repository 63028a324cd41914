/*
 * Tests the document and query scanners against written-out results, against each other and with
 * random input. scan runs a document through DocumentScanner and returns its words and positions
 * in one string; tokens runs a query through ZRQSCAN and returns strings such as "4MAIL", the kind
 * and then the text. Both use the class tables in set, which the fixture fills with the defaults
 * and a test may replace or change before it scans. The last tests cover position marks and
 * captured fields.
 */
#include <gmock/gmock.h>

#include <random>
#include <tuple>

#include "engine/base/file_stream.h"
#include "engine/store/text/captured_fields.h"
#include "engine/store/text/document_scanner.h"
#include "engine/store/text/query_scanner.h"
#include "platform/files.h"
#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

using testing::ElementsAre;
using namespace std::string_literals;

/// Notes each entry as "WORD position", with "/zone" for zones other than the text's.
struct Listing : WordSink {
  int zriscnd(std::span<const Zone> zones, std::string_view word, Occurrence at) override {
    // A value word is shown as "#", with the number itself in the place of the position: "1,000"
    // gives "1,000 0 # 1000".
    text.append(text.empty() ? "" : " ").append(word == value_word ? "#" : word);
    for (const Zone zone : zones) text += zone == zones::text ? "" : "/" + std::to_string(zone);
    text += " " + std::to_string(at.position);
    words.emplace_back(word);
    return result;
  }

  std::string text;
  std::vector<std::string> words;
  int result = 0;
};

/// Delivers a text in pieces of one size, as filters do.
class Pieces : public ZRFILE {
 public:
  Pieces(ZRAPIH* context, std::string_view text, std::size_t size)
      : ZRFILE(context, {size}), rest_(text) {}

  int fill() override {
    const std::size_t count = rest_.copy(reinterpret_cast<char*>(buffer.data()), buffer.size());
    rest_.remove_prefix(count);
    return deliver(count);
  }

 private:
  std::string_view rest_;
};

class Scanners : public test::EngineTest {
 protected:
  Scanners() { use_classes({}); }

  void use_classes(const std::vector<ClassOverride>& overrides) {
    set.tables = zruccini(api, overrides, false);
  }

  Listing scan(std::string_view text, std::size_t piece = 4096) {
    Listing listing;
    DocumentScanner scanner(set, zones::highest_narrow, listing);
    scanner.zriatfdi({});
    Pieces stream(api, text, piece);
    EXPECT_EQ(scanner.zriatnet(stream), 0);
    return listing;
  }

  /// Each token as its kind and text. "12v" and "11v" switch literal mode, as in the parser.
  std::vector<std::string> tokens(std::string_view text, unsigned mode = scan_mode::words) {
    const Stream query = zrfstro(api, text);
    ZRQSCAN scanner(*set.tables, *query);
    scanner.mode = mode;
    std::vector<std::string> result;
    while (scanner.zrqatnet() == 0) {
      const QueryToken& token = scanner.token();
      const bool opens = token.kind == TokenKind::operator_open;
      // The fields of a control sequence last beyond their token, so they are shown for opening
      // operators alone; a closing one appears as a bare "8".
      const std::string shown =
          opens ? token.parameters + token.intermediates + token.final_byte : token.text;
      if (shown == "12v" || shown == "11v") scanner.mode ^= scan_mode::literal_phrases;
      result.push_back(std::to_string(static_cast<int>(token.kind)) + shown);
    }
    return result;
  }

  ZRSTOPSET set;
};

// Positions count characters other than blanks: "don't dogs' 3.14" puts DOGS at 5 and 3.14 at 10,
// apostrophes included. A stop word is left out but keeps its room, so SAT after "cat the" is at
// 6. A word of 300 letters is cut to 250 yet still moves B to 300.
TEST_F(Scanners, DocumentTextIsCutAtAnyBufferSize) {
  set.words = {"THE"};
  zrdswacc(api, set);
  const std::pair<std::string, std::string> cases[] = {
      {"don't dogs' 3.14 e-mail", "DON'T 0 DOGS 5 3.14 10 E 14 MAIL 16"},
      {"cat the sat ab12 3. 4", "CAT 0 SAT 6 AB 9 12 11 3 13 4 15"},
      {"c_\bd x\bx a \bb", "CD 0 X 2 AB 3"},
      {"a\033[40;50:52;51sb\033[20sc\033[sd", "A 0 B/40/50/51/52 1 D 3"},
      {"a\033[3v no \033[2vb\033[1v no \x9Bvc", "A 0 B 1 C 4"},
      {"a \033[3'v hidden\n\033[0'vb", "A 0 B 1"},
      {"\033[8v1,000 2.5 99999999999", "1,000 0 # 1000 2.5 5 # 2 99999999999 8 # 2147483646"},
      {"\033[12vc++ x\033[11v+y", "C++ X 0 Y 6"},
      {"bo\033[1mld hy\033[$a \n phen\033[#yx\033Ey\033(Bz", "BOLD 0 HYPHEN 4 X 10 Y 11 Z 12"},
      {"a\033[5+vb\033[+vc\033[3#vxyzd\033[$Ie\033[$Kf", "A 0 B 6 CD 1007 E 1010"},
      {"\033[12v\x8E\xFFx\nok", "OK 2"},
      {std::string(300, 'a') + " b", std::string(250, 'A') + " 0 B 300"},
  };
  for (const auto& [text, expected] : cases) {
    // Small pieces put the end of the buffer inside words, numbers and control sequences, which
    // must not change the result.
    for (const std::size_t piece : {1, 2, 3, 4096})
      EXPECT_EQ(scan(text, piece).text, expected) << piece;
  }
}

TEST_F(Scanners, OverriddenClassesChangeTheCut) {
  use_classes({{"ADJ", "_/"}, {"PUN", "%"}, {"DJ", ":"}});
  // The trailing joiners of x__ are left out of the document's word, though they still move the 5
  // to position 8. The query's token keeps them, and its kind 5 says that it ended on a joiner.
  EXPECT_EQ(scan("a_1/b x__ 5% 1:2.3").text, "A_1/B 0 X 5 5 8 % 9 1:2 10 3 14");
  EXPECT_THAT(tokens("a_1/b x__ 1:2"), ElementsAre("4A_1/B", "1", "5X__", "1", "41:2"));

  for (const ClassOverride& bad :
       {ClassOverride{"AL", "0-9A-Za-z"}, {"NXF", "10-5"}, {"$LI", "AL XX"}}) {
    // Called directly, so that the empty result does not replace the fixture's tables.
    EXPECT_FALSE(zruccini(api, {bad}, false)) << bad.name;
    EXPECT_EQ(error(), Error::syntax);
  }
}

TEST_F(Scanners, DefaultListsAndAccents) {
  EXPECT_EQ(set.tables->punctuation.stored(), "\x12\x04\x05\x13\x06");
  EXPECT_EQ(set.tables->lone_words.stored(), "\x11");
  EXPECT_EQ(set.tables->literal_characters.stored(), "\x01\x02\x04\x05\x13\x11\x12\x0D\x0C");
  // The literal is split after \xC2 because a hex escape takes in every hex digit that follows,
  // and e is one. The accent byte takes no position: the next word starts at 4, not 5.
  EXPECT_EQ(scan("caf\xC2"
                 "e \xF9l")
                .text,
            "CAFE 0 \xE9L 4");
  set.tables = zruccini(api, {}, true);
  EXPECT_EQ(scan("caf\xC2"
                 "e")
                .text,
            "CAF\xC2"
            "E 0");
}

TEST_F(Scanners, AFailingSinkStopsTheNetwork) {
  Listing full;
  full.result = -1;
  DocumentScanner scanner(set, zones::highest_narrow, full);
  scanner.zriatfdi({});
  EXPECT_EQ(scanner.zriatnet(*zrfstro(api, "one two")), -1);
  EXPECT_THAT(full.words, ElementsAre("ONE"));
}

TEST_F(Scanners, QueryTextGivesTokens) {
  EXPECT_THAT(tokens("\033[12vc++\033[11v e-mail"),
              ElementsAre("712v", "4C++", "711v", "1", "5E", "3-", "4MAIL"));
  // The typed \C starts the first operator, CSI ! w leaves a wildcard byte between BO and T, and
  // the zero byte, which the s suffix keeps in the string, ends the query before y.
  EXPECT_THAT(tokens("\\C1$ubo\033[!wt\033[-w dogs' 3.\033[}x\0y"s),
              ElementsAre("71$u", "0BO\x18T", "1", "5DOGS'", "1", "53.", "8", "4X"));
  EXPECT_THAT(tokens("okv.zrh\033[}", 0x40), ElementsAre("6okv.zrh", "8"));
  EXPECT_THAT(tokens(" 1 Jan 95 \033[}", 0), ElementsAre("1", "61 Jan 95 ", "8"));
  EXPECT_THAT(tokens("Run-on it\033[}", 0x14), ElementsAre("2Run-on", "2it", "8"));
}

TEST_F(Scanners, InjectedTextComesBeforeWhatWasReadAhead) {
  const Stream query = zrfstro(api, "a\033[7pb");
  ZRQSCAN scanner(*set.tables, *query);
  scanner.zrqatnet();
  // Scanning the A has already read CSI 7 p ahead, so inject must put it back behind the new text.
  // The 7 has to come out whole although the injected sequences overwrite the parameters in the
  // meantime.
  scanner.inject("\033[1$ux\033[}");
  std::string seen;
  while (scanner.zrqatnet() == 0) {
    const QueryToken& token = scanner.token();
    seen += (token.kind == TokenKind::operator_open ? token.parameters : token.text) + "|";
  }
  // The empty entry is the closing operator, whose text is empty.
  EXPECT_EQ(seen, "1|X||7|B|");
}

TEST_F(Scanners, BothCutProseIntoTheSameWords) {
  const std::string prose =
      platform::read_file("/usr/share/common-licenses/GPL-3").value() +
      "The system's 2nd disk (c0t3d0s2) won't boot: see the users' guide, pp. 12-14, and rev. "
      "4.1.3.\n"
      "It costs $1,299.50 -- or 15% less in '95; mail root@host.example, \"a.s.a.p.\", by 10:30, "
      "OK?";
  std::vector<std::string> words;
  for (auto token : tokens(prose)) {
    if (token[0] != '4' && token[0] != '5') continue;
    // Cuts off the kind in front and the joiners at the end, which the document scanner leaves
    // out: in "5DOGS'" the S has index 4, and four characters from index 1 are DOGS.
    words.push_back(token.substr(1, token.find_last_not_of("'.,")));
  }
  EXPECT_EQ(words, scan(prose).words);
  // Two empty lists would be equal too.
  EXPECT_GT(words.size(), 5000u);
}

TEST_F(Scanners, AnyBytesAndAnyTablesComeToAnEnd) {
  std::mt19937 random(7);
  const std::string alphabet = "\033\x9B[[;:?0139 \b_$#&'+!vswKaHI}\\C\x8E.-\n\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& byte : text) byte = alphabet[random() % alphabet.size()];
    // Classes changed here stay changed, so the tables drift further from the defaults as the
    // rounds go on.
    if (round > 1500)
      set.tables->classes[std::uint8_t(alphabet[random() % alphabet.size()])] =
          CharClass(random() % 26);
    EXPECT_EQ(scan(text, 1).text, scan(text).text);
    // A token must use up at least one byte. The masks of scan_mode lie below 0x400, so the random
    // mode can reach all of them.
    EXPECT_LE(tokens(text, random() % 0x400).size(), text.size());
  }
}

TEST_F(Scanners, PlainTextIsCutAsByteByByte) {
  // The 8 and 17 letters bring X to 25. The c struck over the blank joins ab, giving ABC at 26,
  // and its three letters put D at 29.
  EXPECT_EQ(scan("abcdefgh abcdefghijklmnopq x\b_ ab \bc _\bd.\be").text,
            "ABCDEFGH 0 ABCDEFGHIJKLMNOPQ 8 X 25 ABC 26 D 29");
  // Runs of letters about eight long and about the word room, among the bytes that make a word or
  // a gap one for the careful way. A piece of one byte leaves each word to it.
  std::vector<std::string> pieces = {"a",   "Zq", "\xE0\xFE", "\xC2", " ", "  ", "\n", "_", " \b",
                                     "_\b", "\b", "\x8E",     "\x8F", "'", ".",  ",",  "3", "12",
                                     "-",   "!",  "\033[1m",  "@",    "`", "[",  "{"};
  for (const std::size_t length : {7, 8, 9, 16, 249, 250, 251}) pieces.emplace_back(length, 'k');
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    // A letter that folds to nothing.
    if (round == 1000) set.tables->folding['q'] = 0;
    std::string text;
    for (int count = random() % 12; count > 0; --count) text += pieces[random() % pieces.size()];
    const std::string careful = scan(text, 1).text;
    for (const std::size_t piece : {2, 7, 8, 9, 4096})
      ASSERT_EQ(scan(text, piece).text, careful) << piece << " " << testing::PrintToString(text);
  }
}

TEST_F(Scanners, MarksAreCollectedUntilOneIsMalformed) {
  const auto marks_of = [&](std::string_view text, Bytes& block) {
    Listing listing;
    const Stream file = zrfsopn(api, scratch.write("document", text));
    MarkArea area;
    PositionMarks marks(*file, area);
    DocumentScanner scanner(set, zones::highest_narrow, listing);
    scanner.zriatfdi({.marks = &marks});
    scanner.zriatnet(*file);
    return marks.zricmedc(block);
  };
  Bytes block;
  ASSERT_EQ(marks_of("0123456789\033[3;7?&x", block), 0);
  // Two numbers, one position word, one mark; then 11, which is position 10 less the starting -1;
  // the numbers 3 and 7; and 18, where the stream stood after ten digits and the eight bytes of
  // the sequence.
  EXPECT_EQ(block, (Bytes{1, 2, 1, 0, 1, 11, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 18}));
  EXPECT_EQ(marks_of("\033[1;2&xa\033[1;2;3&x", block), -1);
  EXPECT_EQ(error(), Error::syntax);
}

TEST_F(Scanners, FieldsAreCapturedOnlyWhileCaptureIsOn) {
  const auto capture = [&](std::string_view value) {
    int result = zrcfin(api, 66);
    for (const char c : value) result |= zrcfpf(api, c);
    return result | zrcfte(api);
  };
  // Before zrfcinit even the tab passes without an error.
  EXPECT_EQ(capture("off\t"), 0);
  zrfcinit(api);
  // The tab is refused, but the b after it is still captured.
  EXPECT_EQ(capture("a\tb"), -1);
  EXPECT_EQ(error(), Error::bad_argument);
  EXPECT_THAT(captured_fields(api), ElementsAre(CapturedField{66, "ab"}));
  EXPECT_EQ(capture(std::string(70000, 'x')), -1);
  EXPECT_EQ(error(), Error::no_memory);
}

TEST_F(Scanners, CharactersCapturedAtOnceAreCapturedAsOneByOne) {
  // The last value is too long and also ends in a character that is refused, so both ways must
  // agree on which error is reported as well as on what was kept.
  const std::string values[] = {"plain", "a\tb\033[1m\233", std::string(70000, 'x') + "\t"};
  for (const std::string& value : values) {
    const auto capture = [&](bool at_once) {
      zrfcinit(api);
      zrecall(api);
      int result = zrcfin(api, 66);
      if (at_once) {
        result |= capture_characters(api, value);
      } else {
        for (const char c : value) result |= zrcfpf(api, c);
      }
      zrcfte(api);
      return std::tuple(result, error(), captured_fields(api));
    };
    EXPECT_EQ(capture(true), capture(false)) << value.substr(0, 20);
  }
}

}  // namespace
}  // namespace orvex
