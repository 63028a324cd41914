// The bounds-checked reader and the writer through which file and network bytes are taken apart
// and put together.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using ByteSpan = std::span<std::uint8_t>;

enum class ByteOrder { big, little };

inline ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view text_of(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// The unsigned number that fills `field` (at most 8 bytes).
constexpr std::uint64_t load_number(ByteView field, ByteOrder order = ByteOrder::big) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < field.size(); ++i) {
    value = value << 8 | field[order == ByteOrder::big ? i : field.size() - 1 - i];
  }
  return value;
}

/// Fills `field` with the low bytes of `value`.
constexpr void store_number(ByteSpan field, std::uint64_t value, ByteOrder order = ByteOrder::big) {
  for (std::size_t i = 0; i < field.size(); ++i, value >>= 8) {
    field[order == ByteOrder::big ? field.size() - 1 - i : i] = static_cast<std::uint8_t>(value);
  }
}

/// Reads fields in turn. A read past the end gives zero or an empty view and turns `ok()` false for
/// good, so a decoder reads all its fields and asks once.
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes, ByteOrder order = ByteOrder::big)
      : bytes_(bytes), order_(order) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
  std::int16_t i16() { return static_cast<std::int16_t>(number(2)); }
  std::int32_t i32() { return static_cast<std::int32_t>(number(4)); }
  std::uint64_t number(std::size_t width) { return load_number(bytes(width), order_); }

  ByteView bytes(std::size_t count) {
    if (count > remaining()) {
      overrun();
      return {};
    }
    position_ += count;
    return bytes_.subspan(position_ - count, count);
  }
  std::string_view text(std::size_t count) { return text_of(bytes(count)); }

  /// The text of a field of `width` bytes: up to its first zero byte, or all of it.
  std::string_view padded_text(std::size_t width) {
    const auto field = text(width);
    return field.substr(0, field.find('\0'));
  }

  /// The text before the next zero byte, which is consumed too.
  std::string_view terminated_text() {
    const auto result = text(text_of(rest()).find('\0'));
    skip(1);
    return result;
  }

  void skip(std::size_t count) { bytes(count); }
  void seek(std::size_t position) {
    if (position > bytes_.size()) return overrun();
    position_ = position;
  }

  bool ok() const { return ok_; }
  bool at_end() const { return remaining() == 0; }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  ByteView rest() const { return bytes_.subspan(position_); }

 private:
  void overrun() {
    ok_ = false;
    position_ = bytes_.size();
  }

  ByteView bytes_;
  ByteOrder order_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

/// Appends fields to a vector that the caller owns.
class ByteWriter {
 public:
  explicit ByteWriter(Bytes& out, ByteOrder order = ByteOrder::big) : out_(out), order_(order) {}

  void u8(std::uint8_t value) { out_.push_back(value); }
  void u16(std::uint16_t value) { number(value, 2); }
  void u32(std::uint32_t value) { number(value, 4); }
  void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void number(std::uint64_t value, std::size_t width) {
    fill(width);
    store_number(ByteSpan(out_).last(width), value, order_);
  }

  void bytes(ByteView data) { out_.insert(out_.end(), data.begin(), data.end()); }
  void text(std::string_view data) { bytes(bytes_of(data)); }
  void fill(std::size_t count, std::uint8_t value = 0) { out_.resize(out_.size() + count, value); }

  /// A field of `width` bytes: the text, cut if need be, then zero bytes.
  void padded_text(std::string_view data, std::size_t width) {
    text(data.substr(0, width));
    fill(width - std::min(width, data.size()));
  }
  void terminated_text(std::string_view data) {
    text(data);
    u8(0);
  }

  std::size_t size() const { return out_.size(); }

 private:
  Bytes& out_;
  ByteOrder order_;
};

}  // namespace platform
