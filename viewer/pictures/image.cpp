#include "viewer/pictures/image.h"

#include <sys/mman.h>

#include <algorithm>
#include <memory>

namespace viewer {
namespace {

// Showing a picture takes several bytes for each pixel, and the system promises more memory than it
// has: without a bound, a few bytes of header could get the viewer killed.
constexpr std::uint64_t most_pixels = 1 << 28;
constexpr std::uint64_t deepest = 32;

// The number of bits that a row is padded to.
constexpr std::size_t pad_value(int depth) {
  if (depth == 24) return 24;
  return depth <= 17 ? 16 : 32;
}

constexpr std::size_t round_up(std::size_t value, std::size_t unit) {
  return (value + unit - 1) / unit * unit;
}

// Most of the time that a large picture takes goes into page faults, unless its pages are huge.
platform::Bytes ck_zmalloc(std::size_t size) {
  constexpr std::size_t huge_page = 2 << 20;
  platform::Bytes bytes;
  bytes.reserve(size);
  void* start = bytes.data();
  std::size_t length = size;
  if (std::align(huge_page, huge_page, start, length)) ::madvise(start, length, MADV_HUGEPAGE);
  bytes.resize(size);
  return bytes;
}

}  // namespace

Palette pr_image::palette() const {
  Palette colours{};
  if (colormap.empty()) {
    std::ranges::generate(colours, [level = 0]() mutable { return Colour::grey(level++); });
  }
  std::copy_n(colormap.begin(), std::min(colormap.size(), colours.size()), colours.begin());
  return colours;
}

std::size_t linelen(std::size_t width, int depth) {
  const int pixel_bits = depth == 4 ? 8 : depth;
  return round_up(round_up(width * pixel_bits, pad_value(pixel_bits)) / 8, 2);
}

bool is_sound_size(std::uint64_t width, std::uint64_t height, std::uint64_t depth) {
  return width > 0 && height > 0 && width <= most_pixels / height && depth > 0 && depth <= deepest;
}

pr_image new_image(int width, int height, int depth) {
  const auto line_bytes = linelen(width, depth);
  return {width, height, depth, line_bytes, {}, ck_zmalloc(line_bytes * height)};
}

void swap_red_and_blue(pr_image& image) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto colour = image.colour_at(x, y);
      image.set_colour(x, y, {.red = colour.blue, .green = colour.green, .blue = colour.red});
    }
  }
}

}  // namespace viewer
