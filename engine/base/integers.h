// The integer encodings of the engine's files and keys.
#pragma once

#include <array>
#include <cstdint>

#include "engine/base/stream.h"

namespace orvex {

/// The unsigned big-endian number that fills a field of 1 to 4 bytes.
constexpr std::uint32_t zruci(ByteView field) {
  return static_cast<std::uint32_t>(platform::load_number(field));
}
constexpr std::uint32_t zrucl(ByteView field) { return zruci(field); }

/// Fills a field with a big-endian number; its width.
constexpr std::size_t zruic(std::uint32_t value, ByteSpan field) {
  platform::store_number(field, value);
  return field.size();
}
constexpr std::size_t zrulc(std::uint32_t value, ByteSpan field) { return zruic(value, field); }

// A variable-length integer tells its length by its first byte:
//
//   00-7F              the value
//   80-BF  xx          up to 0x3FFF
//   C0-F7  xx xx       up to 0x37FFFF
//   F8-FE              no value: a marker of the enclosing format, read as -8 to -2
//   FF  xx xx xx xx    any other
namespace ZRVARINT {

inline constexpr std::uint8_t two_bytes = 0x80;
inline constexpr std::uint8_t three_bytes = 0xC0;
inline constexpr std::uint8_t first_marker = 0xF8;
inline constexpr std::uint8_t five_bytes = 0xFF;
inline constexpr std::size_t longest = 5;

constexpr bool is_marker(std::uint8_t first) { return first >= first_marker && first < five_bytes; }

constexpr std::size_t length(std::uint8_t first) {
  if (first < two_bytes || is_marker(first)) return 1;
  if (first < three_bytes) return 2;
  return first < first_marker ? 3 : longest;
}

/// Decodes at `at` and moves past it. The caller has made sure that `length(*at)` bytes are there.
inline std::int32_t decode(const std::uint8_t*& at) {
  const std::uint8_t first = *at++;
  if (first < two_bytes) return first;
  if (first < three_bytes) return (first - two_bytes) << 8 | *at++;
  if (is_marker(first)) return static_cast<std::int8_t>(first);
  const ByteView rest{at, length(first) - 1};
  at += rest.size();
  return static_cast<std::int32_t>(zruci(rest)) |
         (first == five_bytes ? 0 : (first - three_bytes) << 16);
}

/// Decodes a number of one byte or two (a first byte below `three_bytes`) without a branch: in
/// postings the two are a coin toss, which a branch would often lose. The caller has made sure
/// that two bytes are there. Its length goes to `length`.
inline std::int32_t decode_short(const std::uint8_t* at, std::size_t& length) {
  // The first byte's top bit tells the length. Both bytes, shifted by one byte for a number of
  // one, hold the number below the two bits that mark the longer form.
  const std::uint32_t extra = at[0] >> 7;
  length = 1 + extra;
  const std::uint32_t both = static_cast<std::uint32_t>(at[0]) << 8 | at[1];
  constexpr std::uint32_t number_bits = ((three_bytes - two_bytes) << 8) - 1;
  return static_cast<std::int32_t>(both >> 8 * (1 - extra) & number_bits);
}

/// Decodes at `at` and moves past it, where the buffer holds the longest number.
inline std::int32_t decode_in_room(const std::uint8_t*& at) {
  const std::uint32_t first = at[0];
  if (first >= three_bytes) return decode(at);
  // The first byte's top bit tells the length; which of the two values is meant is picked by a
  // mask, as a branch would often guess wrong.
  const std::uint32_t extra = first >> 7;
  const std::uint32_t two = (first << 8 | at[1]) & (((three_bytes - two_bytes) << 8) - 1);
  const std::uint32_t of_two = 0 - extra;
  at += 1 + extra;
  return static_cast<std::int32_t>((two & of_two) | (first & ~of_two));
}

}  // namespace ZRVARINT

/// Writes a `ZRVARINT` where there is room for the longest; its length.
[[gnu::always_inline]] inline std::size_t zruhso(std::uint8_t* out, std::int32_t number) {
  using namespace ZRVARINT;
  const auto value = static_cast<std::uint32_t>(number);
  if (value < (three_bytes - two_bytes) << 8) {
    // One byte or two: in postings that is a coin toss, which a branch would often lose.
    const std::uint32_t extra = value >= two_bytes;
    out[0] = static_cast<std::uint8_t>((value | extra << 15) >> 8 * extra);
    out[1] = static_cast<std::uint8_t>(value);
    return 1 + extra;
  }
  if (value < (first_marker - three_bytes) << 16) return zruic(value | three_bytes << 16, {out, 3});
  *out = five_bytes;
  return 1 + zruic(value, {out + 1, longest - 1});
}

/// Writes a `ZRVARINT`. 0, or -1.
[[gnu::always_inline]] inline int zrihlout(ZRFILE* stream, std::int32_t value) {
  if (stream->write_end - stream->current >= std::ptrdiff_t{ZRVARINT::longest}) {
    stream->current += zruhso(stream->current, value);
    stream->flags.set(StreamFlag::dirty);
    return 0;
  }
  std::array<std::uint8_t, ZRVARINT::longest> bytes;
  return write_bytes(stream, {bytes.data(), zruhso(bytes.data(), value)}) ? 0 : -1;
}

inline void write_varint(ByteWriter& out, std::int32_t value) {
  std::array<std::uint8_t, ZRVARINT::longest> bytes;
  out.bytes({bytes.data(), zruhso(bytes.data(), value)});
}

[[gnu::noinline]] inline std::int32_t read_varint_bytewise(ZRFILE* stream) {
  const int first = zrfgetc(stream);
  if (first < ZRVARINT::two_bytes) return first;
  std::array<std::uint8_t, ZRVARINT::longest> bytes{static_cast<std::uint8_t>(first)};
  for (std::size_t i = 1; i < ZRVARINT::length(bytes[0]); ++i) {
    const int next = zrfgetc(stream);
    if (next == no_byte) return -1;
    bytes[i] = static_cast<std::uint8_t>(next);
  }
  const std::uint8_t* at = bytes.data();
  return ZRVARINT::decode(at);
}

/// Reads a `ZRVARINT`: a value, a marker, or -1 when the data ends before or inside it.
[[gnu::always_inline]] inline std::int32_t zrihlin(ZRFILE* stream) {
  const std::uint8_t* const at = stream->current;
  if (stream->read_end - at < 2) return read_varint_bytewise(stream);
  if (*at < ZRVARINT::three_bytes) {
    std::size_t length = 0;
    const std::int32_t value = ZRVARINT::decode_short(at, length);
    stream->current += length;
    return value;
  }
  if (!ZRVARINT::is_marker(*at)) return read_varint_bytewise(stream);
  return static_cast<std::int8_t>(*stream->current++);
}

inline std::int32_t read_varint(ByteReader& in) {
  const ByteView bytes = in.bytes(in.at_end() ? 1 : ZRVARINT::length(in.rest().front()));
  const std::uint8_t* at = bytes.data();
  return bytes.empty() ? -1 : ZRVARINT::decode(at);
}

// A zone code, 2 to 64010, is two digits in base 253, each stored plus 2, so that it can stand in
// keys where the bytes 0, 1 and 255 have meanings.
using ZoneCode = std::array<std::uint8_t, 2>;
inline constexpr int zone_code_base = 253;
inline constexpr int zone_code_bias = 2;

constexpr ZoneCode zruztc(std::uint16_t zone) {
  const int value = zone - zone_code_bias;
  return {static_cast<std::uint8_t>(value / zone_code_base + zone_code_bias),
          static_cast<std::uint8_t>(value % zone_code_base + zone_code_bias)};
}

constexpr std::uint16_t zructz(ZoneCode code) {
  return static_cast<std::uint16_t>((code[0] - zone_code_bias) * zone_code_base + code[1]);
}

}  // namespace orvex
