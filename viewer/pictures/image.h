// The picture in memory: what the readers make, the conversions transform and printing writes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/bytes.h"

namespace viewer {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  static constexpr Colour grey(int level) {
    const auto value = static_cast<std::uint8_t>(level);
    return {value, value, value};
  }
  constexpr std::uint32_t packed() const { return red << 16 | green << 8 | blue; }
  bool operator==(const Colour&) const = default;
};

inline constexpr Colour black = Colour::grey(0);
inline constexpr Colour white = Colour::grey(255);

/// A colour for every value of a byte.
using Palette = std::array<Colour, 256>;

/// Rows run from the top, each `line_bytes` long. A pixel is, by depth:
///
///   1      one bit, the most significant first; set is black
///   4, 8   one byte, an index into the colormap
///   24     blue, green, red
///   32     padding, blue, green, red
struct pr_image {
  int width = 0;
  int height = 0;
  int depth = 0;
  std::size_t line_bytes = 0;
  std::vector<Colour> colormap;
  platform::Bytes data;

  platform::ByteSpan row(int y) { return {data.data() + y * line_bytes, line_bytes}; }
  platform::ByteView row(int y) const { return {data.data() + y * line_bytes, line_bytes}; }

  bool is_indexed() const { return depth == 4 || depth == 8; }
  bool is_true_colour() const { return depth == 24 || depth == 32; }

  /// The colormap, black beyond its end; a grey ramp when there is none.
  Palette palette() const;

  /// One pixel of a picture of depth 1, and of a true-colour picture.
  bool bit_at(int x, int y) const { return (row(y)[x / 8] & bit_mask(x)) != 0; }
  Colour colour_at(int x, int y) const {
    const auto pixel_end = row(y).begin() + std::ptrdiff_t{x + 1} * (depth / 8);
    return {.red = pixel_end[-1], .green = pixel_end[-2], .blue = pixel_end[-3]};
  }
  void set_bit(int x, int y) { row(y)[x / 8] |= bit_mask(x); }
  void set_colour(int x, int y, Colour colour) {
    const auto pixel_end = row(y).begin() + std::ptrdiff_t{x + 1} * (depth / 8);
    pixel_end[-1] = colour.red;
    pixel_end[-2] = colour.green;
    pixel_end[-3] = colour.blue;
  }

 private:
  static constexpr int bit_mask(int x) { return 0x80 >> x % 8; }
};

/// The bytes in one row, padding included.
std::size_t linelen(std::size_t width, int depth);

/// Whether a picture of the size that a file claims can be held and shown.
bool is_sound_size(std::uint64_t width, std::uint64_t height, std::uint64_t depth);

/// A picture whose pixels are all 0. The size must be sound.
pr_image new_image(int width, int height, int depth);

/// Exchanges the first and the third colour byte of every pixel of a true-colour picture.
void swap_red_and_blue(pr_image& image);

}  // namespace viewer
