// The compact encoding of PostScript that the window server Tolvu speaks: text mixed with binary
// tokens, whose first byte tells what they are. Numbers are big-endian.
//
//   00-7F            a character of text
//   80 + 4f + n-1    a signed number of n bytes (1 to 4), f of which are fraction
//   90 + n           a string of n bytes (0 to 15)
//   A0 + k-1         a string whose length follows in k bytes (1 to 4)
//   A4, A5           an IEEE real of 4 or 8 bytes
//   A6 i             the server's built-in name i + 32
//   A7-AA i, AB i j  a name that the client has numbered; D0-EF are the first 32 of them
//   AC b             a boolean
//   F0               null
//   B0 t t           a tag, which opens a reply. A server may use F1 t t instead, and then B0-CF
//                    are the first 32 built-in names.
#pragma once

#include <cstdint>

namespace pswire {

namespace token {
inline constexpr std::uint8_t number = 0x80;
inline constexpr std::uint8_t short_string = 0x90;
inline constexpr std::uint8_t long_string = 0xA0;
inline constexpr std::uint8_t single_real = 0xA4;
inline constexpr std::uint8_t double_real = 0xA5;
inline constexpr std::uint8_t system_name = 0xA6;
inline constexpr std::uint8_t user_name = 0xA7;
inline constexpr std::uint8_t wide_user_name = 0xAB;
inline constexpr std::uint8_t boolean = 0xAC;
inline constexpr std::uint8_t short_system_name = 0xB0;
inline constexpr std::uint8_t short_user_name = 0xD0;
inline constexpr std::uint8_t null = 0xF0;

inline constexpr int widths_of_number = 4;
inline constexpr int short_string_lengths = 16;
}  // namespace token

/// The first byte of a tag.
enum class TagEncoding : std::uint8_t { standard = 0xB0, alternative = 0xF1 };

/// A number with 16 bits of fraction.
struct Fixed {
  static constexpr int one = 1 << 16;
  std::int32_t bits = 0;
};

/// The message domain of this library's own warnings.
inline constexpr const char* text_domain = "zdx.libvxr";

}  // namespace pswire
