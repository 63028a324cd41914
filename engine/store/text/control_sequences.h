// The bytes of ISO 6429 that both text machines interpret.
//
//   CSI (or ESC "[")   parameter bytes   intermediate bytes   final byte
#pragma once

namespace orvex::control {

constexpr int backspace = 0x08;
constexpr int single_shift_2 = 0x8E;
constexpr int single_shift_3 = 0x8F;

constexpr bool is_intermediate(int byte) { return byte >= 0x20 && byte <= 0x2F; }
constexpr bool is_parameter(int byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool is_final(int byte) { return byte >= 0x40 && byte <= 0x7E; }
/// An escape sequence, unlike a control sequence, may also end with a parameter byte.
constexpr bool is_escape_final(int byte) { return is_parameter(byte) || is_final(byte); }

/// ESC and such a byte are the seven-bit spelling of a C1 control byte.
constexpr bool spells_c1(int byte) { return byte >= 0x40 && byte <= 0x5F; }
constexpr int c1_spelled_by(int byte) { return byte + 0x40; }

constexpr bool is_single_shift(int byte) {
  return byte == single_shift_2 || byte == single_shift_3;
}
constexpr bool is_graphic(int byte) { return (byte & 0x60) != 0; }
/// A backspace after one of these underlines the next character instead of replacing it.
constexpr bool is_underlining(int byte) { return byte == ' ' || byte == '_'; }

}  // namespace orvex::control
