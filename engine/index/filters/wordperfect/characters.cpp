// The character sets of WordPerfect 5.x. What the internal set lacks is shown as "~".
#include <algorithm>
#include <span>
#include <utility>

#include "engine/index/filters/wordperfect/converter.h"

namespace orvex::wordperfect {
namespace {

// The numbers are the values that callers pass as the set. Those in the gaps, such as 2, 5 and 7,
// have no table and end in the default branch of extended_character.
enum Set {
  ascii = 0,
  multinational = 1,
  box_drawing = 3,
  typographic = 4,
  mathematical = 6,
  greek = 8
};

using Entry = char[3];

// clang-format off
constexpr Entry multinational_characters[] = {
    "~", "~", "~", "~", "~", "~", "~", "~",  // 0
    "~", "~", "~", "~", "~", "~", "~", "~",  // 8
    "~", "~", "~", "~", "~", "~", "~", "\373",  // 16
    "\365", "~", "\302A", "\302a", "\303A", "\303a", "\310A", "\310a",  // 24
    "\301A", "\301a", "\312A", "\312a", "\341", "\361", "\313C", "\313c",  // 32
    "\302E", "\302e", "\303E", "\303e", "\310E", "\310e", "\301E", "\301e",  // 40
    "\302I", "\302i", "\303I", "\303i", "\310I", "\310i", "\301I", "\301i",  // 48
    "\304N", "\304n", "\302O", "\302o", "\303O", "\303o", "\310O", "\310o",  // 56
    "\301O", "\301o", "\302U", "\302u", "\303U", "\303u", "\310U", "\310u",  // 64
    "\301U", "\301u", "\310Y", "\310y", "\304A", "\304a", "\342", "\362",  // 72
    "\351", "\371", "\304O", "\304o", "\302Y", "\302y", "\342", "\363",  // 80
    "\374", "\354", "\306A", "\306a", "\305A", "\305a", "\316A", "\316a",  // 88
    "\302C", "\302c", "\317C", "\317c", "\303C", "\303c", "\307C", "\307c",  // 96
    "\317D", "\317d", "\317E", "\317e", "\307E", "\307e", "\305E", "\305e",  // 104
    "\316E", "\316e", "\302G", "\302g", "\306G", "\306g", "\317G", "\317g",  // 112
    "\313G", "\302g", "\303G", "\303g", "\307G", "\307g", "\303H", "\303h",  // 120
    "\344", "\364", "\307I", "\307i", "\305I", "\305i", "\316I", "\316i",  // 128
    "\304I", "\304i", "\346", "\366", "\303J", "j", "\313K", "\313k",  // 136
    "\302L", "\302l", "\317L", "\317l", "\313L", "\313l", "\307L", "\307l",  // 144
    "\350", "\370", "\302N", "\302n", "N", "n", "\317N", "\317n",  // 152
    "\313N", "\313n", "\315O", "\315o", "\305O", "\305o", "\352", "\372",  // 160
    "\302R", "\302r", "\317R", "\317r", "\313R", "\313r", "\302S", "\302s",  // 168
    "\317S", "\317s", "\313S", "\313s", "\303S", "\303s", "\317T", "\317t",  // 176
    "\313T", "\313t", "\355", "\375", "\306U", "\306u", "\315U", "\315u",  // 184
    "\305U", "\305u", "\316U", "\316u", "\312U", "\312u", "\304U", "\304u",  // 192
    "\303W", "\303w", "\303Y", "\303y", "\302Z", "\302z", "\317Z", "\317z",  // 200
    "\307Z", "\307z", "\356", "\376", "\305D", "\305d", "\305L", "\305l",  // 208
    "\305N", "\305n", "\301R", "\301r", "\305S", "\305s", "\305T", "\305t",  // 216
    "\306Y", "\306y", "\301Y", "\301y", "D", "d", "O", "o",  // 224
    "U", "u",  // 232
};

// Indexed directly by code, ten to a row, so an entry can be changed but not inserted or removed
// without shifting the codes behind it. The last entry, code 80, is an empty string: it shows
// nothing at all, whereas 81 and above fall outside the table and show as unknown.
constexpr Entry typographic_symbols[] = {
    "~", "~", "~", "~", "~", "\266", "\247", "\241", "\277", "\253",  // 0
    "\273", "\243", "\245", "~", "~", "\343", "\353", "\275", "\274", "\242",  // 10
    "\262", "~", "\322", "\323", "\250", "\276", "\263", "~", "\271", "\251",  // 20
    "~", "\272", "\252", "\320", "~", "~", "~", "~", "~", "~",  // 30
    "~", "\324", "~", "~", "~", "\260", "~", "~", "~", "~",  // 40
    "\320", "~", "~", "~", "~", "~", "~", "\244", "~", "~",  // 50
    "~", "\243", "~", "~", "~", "~", "\334", "\335", "\336", "\337",  // 60
    "~", "~", "~", "~", "~", "~", "~", "~", "\321", ":",  // 70
    "",  // 80
};

// This list and the next must stay in ascending order, because box_character searches them by
// halving. A code belongs in one of them at most; in both, it would count as vertical.
constexpr int vertical_lines[] = {9, 14, 16, 20, 42, 44, 49, 51, 53, 55, 58, 59, 81};
constexpr int horizontal_lines[] = {8, 10, 11, 12, 13, 15, 17, 18, 34, 35, 36, 37, 39, 41, 46, 48,
                                    50, 60, 62, 64, 66, 68, 69, 72, 74, 76, 78, 79, 80, 82};
// clang-format on

using SingleCharacter = std::pair<int, const char*>;
// Sets with few known characters are kept as pairs of code and text. They are searched from the
// front, so their order is free, and a code that is not listed is unknown.
constexpr SingleCharacter mathematical_symbols[] = {{1, "\xB1"},  {21, "\xAE"}, {22, "\xAC"},
                                                    {23, "\xAD"}, {24, "\xAF"}, {39, "\xB4"}};
constexpr SingleCharacter greek_letters[] = {{3, "\xFB"}, {50, "\xE0"}};

constexpr const char* unknown = "~";

// For the dense tables, where the code is the index. Just the upper end is checked, so the code
// must not be negative. An entry holds up to two bytes and a terminator: multinational code 27
// gives the byte \302 followed by the letter a, while code 234 is one past the end and gives the
// unknown mark.
const char* look_up(std::span<const Entry> table, int code) {
  return code < std::ssize(table) ? table[code] : unknown;
}

// Chosen over the function above by the element type of the list.
const char* look_up(std::span<const SingleCharacter> list, int code) {
  const auto found = std::ranges::find(list, code, &SingleCharacter::first);
  return found == list.end() ? unknown : found->second;
}

// From 8 up every code yields some line: 9 is in the vertical list and gives a bar, 8 is in the
// horizontal one and gives a dash, and 19 is in neither and gives an equals sign, as do codes
// above 82.
const char* box_character(int code) {
  constexpr int first_line = 8;
  if (code < first_line) return unknown;
  if (std::ranges::binary_search(vertical_lines, code)) return "|";
  return std::ranges::binary_search(horizontal_lines, code) ? "-" : "=";
}

}  // namespace

// The result may be one byte, two bytes or empty, so a caller cannot count on one character per
// code.
std::string extended_character(int set, int code) {
  switch (set) {
    case ascii:
      // The braces build a string of exactly one character, so code 0 gives a string that holds a
      // zero byte, not an empty one.
      return {static_cast<char>(code)};
    case multinational:
      return look_up(multinational_characters, code);
    case box_drawing:
      return box_character(code);
    case typographic:
      return look_up(typographic_symbols, code);
    case mathematical:
      return look_up(mathematical_symbols, code);
    case greek:
      return look_up(greek_letters, code);
    default:
      return unknown;
  }
}

}  // namespace orvex::wordperfect
