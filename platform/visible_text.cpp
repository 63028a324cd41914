/*
 * Turns arbitrary bytes into a quoted text in which control characters and broken UTF-8 are
 * spelled out. The input is split into characters, each paired with what stands for it and its
 * width; visibly_quoted adds up the widths to learn whether it must cut, then copies whole entries
 * while they fit. Width counts characters, not bytes, and leaves out the two quotes.
 */
#include "platform/visible_text.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace platform {
namespace {

/// What stands for one character of the text, and how many characters it takes on the screen.
struct Shown {
  std::string text;
  std::size_t width;
};

constexpr unsigned char delete_byte = 0x7F;
constexpr unsigned char first_continuation = 0x80;
constexpr unsigned char last_continuation = 0xBF;

bool is_continuation(unsigned char byte) {
  return byte >= first_continuation && byte <= last_continuation;
}

// The bytes that may follow each lead byte first, which rule out overlong forms, surrogates and
// code points above U+10FFFF.
struct LeadByte {
  unsigned char first;
  unsigned char last;
  std::size_t length;
  unsigned char lowest_second;
  unsigned char highest_second;
};

// C0, C1 and F5 to FF are in no row and so begin no character. Third and fourth bytes need no
// limits here beyond being continuations.
constexpr std::array<LeadByte, 8> lead_bytes{{
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
}};

// The length of the UTF-8 character at the front; 0 when its first byte begins none.
std::size_t character_length(std::string_view text) {
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  if (byte(0) < first_continuation) return 1;
  for (const LeadByte& lead : lead_bytes) {
    if (byte(0) < lead.first || byte(0) > lead.last) continue;
    // The size is tested first, which keeps byte(1) and the loop below inside a text that ends in
    // mid-character.
    if (text.size() < lead.length || byte(1) < lead.lowest_second || byte(1) > lead.highest_second)
      return 0;
    for (std::size_t index = 2; index < lead.length; ++index) {
      if (!is_continuation(byte(index))) return 0;
    }
    return lead.length;
  }
  return 0;
}

// The C0 controls, DEL, and the C1 controls, which some terminals obey in UTF-8 as well.
bool is_control(std::string_view character) {
  constexpr unsigned char c1_lead = 0xC2;
  constexpr unsigned char last_c1 = 0x9F;
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first < ' ' || first == delete_byte;
  // U+0080 to U+009F are C2 80 to C2 9F. The lower bound holds already, since character_length
  // lets no smaller second byte through.
  return character.size() == 2 && first == c1_lead &&
         static_cast<unsigned char>(character[1]) <= last_c1;
}

std::string escaped(std::string_view bytes) {
  static constexpr struct {
    char byte;
    std::string_view escape;
  } named[] = {{'\0', "\\0"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}};
  constexpr std::string_view digits = "0123456789abcdef";
  constexpr unsigned bits_per_digit = 4;
  std::string text;
  for (const char byte : bytes) {
    const auto* name = std::find_if(std::begin(named), std::end(named),
                                    [&](const auto& entry) { return entry.byte == byte; });
    if (name != std::end(named)) {
      text += name->escape;
      continue;
    }
    const auto value = static_cast<unsigned char>(byte);
    text += "\\x";
    text += digits[value >> bits_per_digit];
    text += digits[value & ((1U << bits_per_digit) - 1)];
  }
  return text;
}

std::vector<Shown> shown_characters(std::string_view text) {
  std::vector<Shown> characters;
  while (!text.empty()) {
    const std::size_t length = character_length(text);
    // A broken sequence gives up one byte only, and the next is looked at afresh: E2 82 x becomes
    // \xe2, \x82 and a plain x.
    const std::string_view character = text.substr(0, length == 0 ? 1 : length);
    if (length == 0 || is_control(character)) {
      std::string escape = escaped(character);
      characters.push_back({escape, escape.size()});
    } else {
      characters.push_back({std::string(character), 1});
    }
    text.remove_prefix(character.size());
  }
  return characters;
}

}  // namespace

std::string visibly_quoted(std::string_view text, std::size_t longest) {
  constexpr std::string_view cut = "...";
  const std::vector<Shown> characters = shown_characters(text);
  std::size_t width = 0;
  for (const Shown& character : characters) width += character.width;
  // With longest at 80, a width of 81 leaves room for 77. The std::min keeps the unsigned
  // difference from wrapping when longest is below 3.
  const std::size_t room = width > longest ? longest - std::min(longest, cut.size()) : width;
  std::string quote = "\"";
  std::size_t shown = 0;
  for (const auto& [character, character_width] : characters) {
    // Stops at the first entry that does not fit, so an escape is never split and no narrower
    // character after it slips in.
    if (shown + character_width > room) break;
    quote += character;
    shown += character_width;
  }
  if (width > longest) quote += cut;
  return quote + '"';
}

}  // namespace platform
