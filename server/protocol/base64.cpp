#include "server/protocol/base64.h"

#include <algorithm>

namespace okv {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int bits_per_letter = 6;
constexpr int bits_per_byte = 8;
constexpr std::size_t letters_per_group = 4;
constexpr std::size_t max_decoded = 256;

}  // namespace

std::string uuencode(std::string_view text) {
  std::string encoded;
  unsigned bits = 0;
  int held = 0;
  for (const unsigned char byte : text) {
    bits = bits << bits_per_byte | byte;
    for (held += bits_per_byte; held >= bits_per_letter;) {
      held -= bits_per_letter;
      encoded += alphabet[(bits >> held) % alphabet.size()];
    }
  }
  if (held > 0) encoded += alphabet[(bits << (bits_per_letter - held)) % alphabet.size()];
  while (encoded.size() % letters_per_group != 0) encoded += '=';
  return encoded;
}

std::string uudecode(std::string_view encoded) {
  encoded.remove_prefix(std::min(encoded.find_first_not_of(" \t"), encoded.size()));
  std::string text;
  unsigned bits = 0;
  int held = 0;
  for (const char letter : encoded) {
    const auto value = alphabet.find(letter);
    if (value == std::string_view::npos || text.size() == max_decoded) break;
    bits = bits << bits_per_letter | value;
    held += bits_per_letter;
    if (held < bits_per_byte) continue;
    held -= bits_per_byte;
    text += static_cast<char>(bits >> held);
  }
  return text;
}

}  // namespace okv
