/*
 * Converts text between the programs' bytes and the UTF-8 that widgets show, and folds long lines
 * in a way that can be undone. A text is judged as a whole: one malformed sequence makes all of it
 * ISO 8859-1. NUL travels as a visible symbol, and read_back() uses the original text to settle
 * which encoding an edited one returns to.
 */
#include "platform/toolkit/encoding.h"

#include <algorithm>
#include <bit>

namespace toolkit {
namespace {

constexpr std::string_view nul_symbol = "\u2400";
constexpr std::string_view fold_symbol = "\u21A9";
constexpr std::string_view fold = "\u21A9\n";
constexpr unsigned char ascii_limit = 0x80;
constexpr unsigned char continuation_mark = 0x80;
constexpr unsigned char two_byte_mark = 0xC0;
constexpr unsigned char payload_mask = 0x3F;
constexpr int payload_bits = 6;
// Sequences that start with a greater byte lie beyond U+00FF.
constexpr unsigned char last_latin1_lead = 0xC3;

bool is_ascii(unsigned char byte) { return byte < ascii_limit; }

// The length of the well-formed sequence that starts the text, or 0.
std::size_t sequence_length(std::string_view text) {
  // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
  constexpr char32_t least_of_length[] = {0, 0, 0x80, 0x800, 0x10000};
  constexpr char32_t first_surrogate = 0xD800;
  constexpr char32_t last_surrogate = 0xDFFF;
  constexpr char32_t last_character = 0x10FFFF;

  const auto lead = static_cast<unsigned char>(text.front());
  if (is_ascii(lead)) return 1;
  // The leading one bits of the first byte tell the length. A single one marks a continuation
  // byte, which cannot start a sequence.
  const std::size_t length = std::countl_one(lead);
  if (length < 2 || length >= std::size(least_of_length) || length > text.size()) return 0;
  char32_t code = lead & (payload_mask >> (length - 1));
  for (const unsigned char byte : text.substr(1, length - 1)) {
    if (std::countl_one(byte) != 1) return 0;
    code = code << payload_bits | (byte & payload_mask);
  }
  const bool surrogate = code >= first_surrogate && code <= last_surrogate;
  return code < least_of_length[length] || code > last_character || surrogate ? 0 : length;
}

std::string replaced(std::string_view shown, std::string_view symbol, std::string_view meaning) {
  std::string text;
  for (auto at = shown.find(symbol); at != shown.npos; at = shown.find(symbol)) {
    text.append(shown.substr(0, at)).append(meaning);
    shown.remove_prefix(at + symbol.size());
  }
  return text.append(shown);
}

std::string with_nuls_restored(std::string_view shown) {
  // The length is given because a view made from the literal alone would end at the NUL.
  return replaced(shown, nul_symbol, {"\0", 1});
}

}  // namespace

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto length = sequence_length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string to_display(std::string_view text) {
  const bool as_it_is = is_utf8(text);
  std::string shown;
  shown.reserve(text.size());
  for (const unsigned char byte : text) {
    if (byte == '\0') {
      shown += nul_symbol;
    } else if (as_it_is || is_ascii(byte)) {
      shown += static_cast<char>(byte);
    } else {
      // The byte E9 becomes C3 A9: its top two bits go into the lead and its lower six into the
      // continuation byte.
      shown += static_cast<char>(two_byte_mark | byte >> payload_bits);
      shown += static_cast<char>(continuation_mark | (byte & payload_mask));
    }
  }
  return shown;
}

std::string from_display(std::string_view shown) {
  const auto text = with_nuls_restored(shown);
  const auto beyond_latin1 = [](unsigned char byte) { return byte > last_latin1_lead; };
  if (!is_utf8(text) || std::ranges::any_of(text, beyond_latin1)) return text;
  std::string latin1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char lead = text[at];
    // The cast drops the lead's marker bits: C3 << 6 is 30C0, and with 29 added the low byte is
    // E9.
    latin1 += static_cast<char>(
        is_ascii(lead) ? lead : lead << payload_bits | (text[++at] & payload_mask));
  }
  return latin1;
}

std::string read_back(std::string_view shown, const std::string& original) {
  // Converting unchanged text could alter it: an original C3 A9 would come back from
  // from_display() as E9.
  if (shown == to_display(original)) return original;
  // Plain ASCII is valid in both encodings and settles nothing, so such a text goes the way of ISO
  // 8859-1.
  const bool was_utf8 = is_utf8(original) && !std::ranges::all_of(original, is_ascii);
  return was_utf8 ? with_nuls_restored(shown) : from_display(shown);
}

std::string folded(std::string_view shown, std::size_t columns) {
  std::string result;
  result.reserve(shown.size());
  std::size_t column = 0;
  // Only bytes that start a character count towards the columns, so a sequence is not split.
  for (const unsigned char byte : shown) {
    if (byte == '\n') {
      // A line that itself ends in the symbol must not be taken for a folded one.
      if (result.ends_with(fold_symbol)) result += fold;
      column = 0;
    } else if (const bool starts_character = std::countl_one(byte) != 1;
               starts_character && ++column > columns) {
      result += fold;
      // The character that did not fit opens the new line: with three columns "abcde" breaks after
      // "abc", and "d" is already the first of the next.
      column = 1;
    }
    result += static_cast<char>(byte);
  }
  return result;
}

std::string unfolded(std::string_view shown) { return replaced(shown, fold, ""); }

}  // namespace toolkit
