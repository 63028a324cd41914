/*
 * Builds two tables for each built-in character set, one from external codes to internal ones and
 * one for the way back. A describe function lists what the set holds by calling a TableBuilder,
 * which fills the maps and keeps a list of pairs for cases where a character takes more than one
 * byte on either side. Some calls read or overwrite what earlier ones entered, so their order
 * matters. finish then fills gaps with fallbacks and sorts and indexes the pairs. tables_of picks
 * the set, and its callers share one result.
 */
#include "engine/base/character_sets.h"

#include <algorithm>
#include <string_view>

#include "engine/base/text.h"

namespace orvex {
namespace {

// The sets are written down as the characters they hold; a blank is a code without one.
using Characters = std::u16string_view;

constexpr int upper_half = 0x80;
constexpr int upper_graphics = 0xA0;
constexpr int first_internal_letter = 0xE0;
constexpr int byte_values = 256;
constexpr std::uint8_t next_line = 0x85;

// The place in the string gives the internal code, counted from 0xA0: the cent sign has index 2
// and so is 0xA2. The blanks hold later characters in place and must stay. Those from 0xC0 to 0xCF
// cover the codes that begin accented pairs, such as 0xC1.
constexpr Characters internal_graphics =
    u" ¡¢£ ¥ §¤‘“«←↑→↓°±²³×µ¶·÷’”»¼½¾¿"
    u"                ―¹®©™♪¬¦    ⅛⅜⅝⅞"
    u"ΩÆÐªĦ ĲĿŁØŒºÞŦŊŉĸæđðħıĳŀłøœßþŧŋ ";

constexpr Characters pc_upper_half =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

constexpr Characters windows_additions = u"€ ‚ƒ„…†‡ˆ‰Š‹Œ Ž  ‘’“”•–—˜™š›œ žŸ";

constexpr Characters multinational_graphics =
    u" ¡¢£ ¥ §¤©ª«    °±²³ µ¶· ¹º»¼½ ¿"
    u"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ ÑÒÓÔÕÖŒØÙÚÛÜŸ ß"
    u"àáâãäåæçèéêëìíîï ñòóôõöœøùúûüy  ";

// The ASCII character of each EBCDIC code.
constexpr std::uint8_t ebcdic_codes[byte_values] = {
    0x00, 0x01, 0x02, 0x03, 0x00, 0x09, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x00, 0x85, 0x08, 0x00, 0x18, 0x19, 0x00, 0x00, 0x1C, 0x1D, 0x1E, 0x1F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x17, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x06, 0x07,
    0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x14, 0x15, 0x00, 0x1A,
    0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0x5E,
    0x2D, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x00, 0x00, 0x00, 0x5B, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5D, 0x00, 0x00,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x5C, 0x00, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// An accented letter is two bytes inside, the diacritic and then the plain letter. The two strings
// of a row run in parallel and must keep the same length: e acute has index 7 in its row, where
// letters has e, which gives 0xC2 and e.
constexpr struct {
  char diacritic;
  Characters accented;
  std::string_view letters;
} accents[] = {{'\xC1', u"ÀÈÌÒÙàèìòù", "AEIOUaeiou"},
               {'\xC2', u"ÁÉÍÓÚÝáéíóúý", "AEIOUYaeiouy"},
               {'\xC3', u"ÂÊÎÔÛâêîôû", "AEIOUaeiou"},
               {'\xC4', u"ÃÑÕãñõ", "ANOano"},
               {'\xC8', u"ÄËÏÖÜäëïöüÿ", "AEIOUaeiouy"},
               {'\xCA', u"Åå", "Aa"},
               {'\xCB', u"Çç", "Cc"}};

// Characters that come in as their nearest kin and never go out.
constexpr struct {
  Characters characters;
  char kin;
} likenesses[] = {{u"│┤╡╢╣║├╞╟╠┼╫╪╬", '|'},
                  {u"─┐└┴┬┘┌╖╜╨╥╙╓–—\u00AD", '-'},
                  {u"═╗╝╚╔╩╦╕╛╧╤╘╒", '='},
                  {u"•∙", '\xB7'},
                  {u"\u00A0", ' '},
                  {u"Š", 'S'},
                  {u"š", 's'},
                  {u"Ž", 'Z'},
                  {u"ž", 'z'},
                  {u"Ÿ", 'Y'}};

// Internal characters that an external set lacks go out as these.
constexpr std::pair<std::uint8_t, char> plain_forms[] = {
    {next_line, '\n'}, {0xA4, '$'}, {0xA9, '\''}, {0xB9, '\''}, {0xAA, '"'}, {0xBA, '"'}};

class TableBuilder {
 public:
  void same(int first, int last) {
    for (int code = first; code <= last; ++code) both_ways(code, code);
  }

  void both_ways(std::uint8_t external, std::uint8_t internal) {
    tables_.inward.map[external] = internal;
    tables_.outward.map[internal] = external;
  }

  // Either side may be a single byte, since the pair list is also the way in which one code
  // becomes two bytes.
  void pair(const std::string& external, const std::string& internal) {
    add_pair(tables_.inward, external, internal);
    add_pair(tables_.outward, internal, external);
  }

  // The code advances for blanks too, so a blank leaves its code out without shifting those after
  // it.
  void characters(int first_code, Characters characters) {
    for (const char16_t c : characters) character(first_code++, c);
  }

  // Latin-1 codes equal their Unicode values, so the code itself serves as the character to look
  // up.
  void latin1_graphics() {
    for (int code = upper_graphics; code < byte_values; ++code) character(code, code);
  }

  // ESC and the bracket are looked up in the outward map, which makes this work for EBCDIC too but
  // requires both to be entered beforehand. The two bytes come in as the single csi, and csi goes
  // out as the two.
  void markup_introducer() {
    const auto& external = tables_.outward.map;
    pair({static_cast<char>(external[escape]), static_cast<char>(external['['])},
         std::string(1, csi));
  }

  // Needs the tilde in the outward map first.
  void tildes_for_letters() {
    for (int code = first_internal_letter; code < byte_values; ++code) go_out_as(code, '~');
  }

  // The fallbacks come last because they fill only gaps. ASCII has no opening single quote, so
  // internal 0xA9 goes out as an apostrophe; the Windows set has one at 0x91 and keeps it. The
  // builder is spent afterwards, as its tables are moved out.
  TranslationTables finish() {
    for (const auto& [internal, plain] : plain_forms) go_out_as(internal, plain);
    index_pairs(tables_.inward);
    index_pairs(tables_.outward);
    return std::move(tables_);
  }

 private:
  // Brings pairs with the same first byte together and notes where each group begins. The sort
  // must be stable so that, within a group, the pair added first stays first.
  static void index_pairs(TranslationTable& table) {
    const auto first_byte = [](const TranslationTable::Pair& pair) {
      return bytes_of(pair.from)[0];
    };
    std::ranges::stable_sort(table.pairs, {}, first_byte);
    // Runs backwards, so the last index written for a byte is the lowest of its group.
    for (std::size_t i = table.pairs.size(); i-- > 0;)
      table.first_pair[first_byte(table.pairs[i])] = i;
  }

  static void add_pair(TranslationTable& table, const std::string& from, const std::string& to) {
    std::uint8_t& entry = table.map[static_cast<std::uint8_t>(from.front())];
    // An ESC that begins no pair stays what it is.
    if (entry == escape) table.pairs.push_back({from.substr(0, 1), std::string(1, escape)});
    entry = TranslationTable::starts_pair;
    table.pairs.push_back({from, to});
  }

  // Stores the external code of the plain character, so a dollar sign goes out in EBCDIC as its
  // EBCDIC code. If the plain character itself begins a pair, its own code is stored, because that
  // pair is listed under the plain character and not under this one.
  void go_out_as(std::uint8_t internal, char plain) {
    auto& map = tables_.outward.map;
    if (map[internal] != TranslationTable::no_equivalent) return;
    map[internal] = map[plain] == TranslationTable::starts_pair ? plain : map[plain];
  }

  void character(std::uint8_t code, char16_t c) {
    // The internal graphics contain blanks too, so without this test an unused code would match
    // the first of them and become 0xA0.
    if (c == u' ') return;
    if (const auto at = internal_graphics.find(c); at != Characters::npos) {
      return both_ways(code, upper_graphics + at);
    }
    for (const auto& [diacritic, accented, letters] : accents) {
      if (const auto at = accented.find(c); at != Characters::npos) {
        return pair(std::string(1, code), {diacritic, letters[at]});
      }
    }
    for (const auto& [characters, kin] : likenesses) {
      if (characters.find(c) != Characters::npos) tables_.inward.map[code] = kin;
    }
    if (c < upper_half) tables_.inward.map[code] = c;
  }

  TranslationTables tables_;
};

void describe_ascii(TableBuilder& set) {
  constexpr int last_control = 0x18;
  set.same(1, last_control);
  set.same(escape, escape);
  set.same(' ', upper_half - 1);
  set.markup_introducer();
  set.tildes_for_letters();
}

void describe_pc(TableBuilder& set) {
  set.same(1, upper_half - 1);
  set.characters(upper_half, pc_upper_half);
  set.pair("\r\n", "\n");
  // Shares its external form with the pair before it. CR LF is listed first as a line feed, and
  // this entry serves the way out, where the next-line code becomes CR LF.
  set.pair("\r\n", std::string(1, next_line));
  set.markup_introducer();
}

void describe_latin1(TableBuilder& set) {
  constexpr std::pair<const char*, const char*> spelled_out[] = {
      {"\xA0", "\x9B$H"}, {"\xAD", "\x9B$a"}, {"\xA8", "\x1Bh"}, {"\xAF", "\x1Bo"},
      {"\xB0", "\x1Bp"},  {"\xB4", "\x1Bt"},  {"\xB8", "\x1Bx"}};
  set.same(1, upper_graphics - 1);
  set.latin1_graphics();
  // Must follow latin1_graphics, which brings 0xA0 in as a blank and 0xAD as a hyphen; these pairs
  // replace both entries.
  for (const auto& [external, internal] : spelled_out) set.pair(external, internal);
}

void describe_ebcdic(TableBuilder& set) {
  for (int code = 0; code < byte_values; ++code) {
    if (ebcdic_codes[code] != 0) set.both_ways(code, ebcdic_codes[code]);
  }
  set.markup_introducer();
}

void describe_windows(TableBuilder& set) {
  set.same(1, upper_half - 1);
  set.characters(upper_half, windows_additions);
  set.latin1_graphics();
}

void describe_multinational(TableBuilder& set) {
  set.same(1, upper_graphics - 1);
  set.characters(upper_graphics, multinational_graphics);
}

// Each describe function gets its own instance and so its own static tables, which the language
// initialises once even if several threads arrive together.
template <void (*describe)(TableBuilder&)>
const TranslationTables* built_once() {
  static const TranslationTables tables = [] {
    TableBuilder builder;
    describe(builder);
    return builder.finish();
  }();
  return &tables;
}

}  // namespace

const TranslationTables* tables_of(CharacterSet set) {
  switch (set) {
    case CharacterSet::ascii:
      return built_once<describe_ascii>();
    case CharacterSet::pc:
      return built_once<describe_pc>();
    case CharacterSet::latin1:
      return built_once<describe_latin1>();
    case CharacterSet::ebcdic:
      return built_once<describe_ebcdic>();
    case CharacterSet::windows:
      return built_once<describe_windows>();
    case CharacterSet::multinational:
      return built_once<describe_multinational>();
  }
  return nullptr;
}

}  // namespace orvex
