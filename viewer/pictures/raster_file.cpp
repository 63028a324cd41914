// A raster file, in big-endian words of 32 bits:
//
//   magic, width, height, depth, length of the data, type, map type, length of the map
//   map     for an RGB map all the reds, then the greens, then the blues
//   data    rows as in `pr_image`, or their run-length encoding:
//             80 00     one byte 80
//             80 n v    n + 1 bytes v
//             other     itself
#include "viewer/pictures/raster_file.h"

#include <algorithm>

#include "viewer/pictures/reduction.h"

namespace viewer {
namespace {

using platform::ByteReader;
using platform::ByteSpan;
using platform::ByteView;
using platform::ByteWriter;

constexpr std::uint32_t raster_magic = 0x59a66a95;
constexpr std::uint8_t run_escape = 0x80;

enum class DataType : std::uint32_t { old = 0, standard = 1, run_length = 2, red_first = 3 };
enum class MapType : std::uint32_t { none = 0, rgb = 1, raw = 2 };

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;
  std::uint32_t data_length = 0;
  DataType type = DataType::standard;
  MapType map_type = MapType::none;
  std::uint32_t map_length = 0;
};

std::optional<Header> get_image_header(ByteReader& in) {
  if (in.u32() != raster_magic) return std::nullopt;
  // Braces evaluate their items from left to right, so the reads follow the order of the words in
  // the file. A short file is noticed once, after the last of them.
  const Header header{in.u32(),           in.u32(),          in.u32(), in.u32(),
                      DataType{in.u32()}, MapType{in.u32()}, in.u32()};
  return in.ok() ? std::optional(header) : std::nullopt;
}

// Has to keep the order that get_image_header reads.
void put_image_header(ByteWriter& out, const Header& header) {
  for (const auto word : {raster_magic, header.width, header.height, header.depth,
                          header.data_length, static_cast<std::uint32_t>(header.type),
                          static_cast<std::uint32_t>(header.map_type), header.map_length}) {
    out.u32(word);
  }
}

std::vector<Colour> get_image_cmap(ByteView planes) {
  const auto entries = planes.size() / 3;
  std::vector<Colour> colormap(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    // With six bytes there are two entries: the first colour takes bytes 0, 2 and 4, the second 1,
    // 3 and 5. Bytes left over after the division by three are ignored.
    colormap[i] = {planes[i], planes[entries + i], planes[2 * entries + i]};
  }
  return colormap;
}

// Treats the pixels as one stream, so a run may cross from one row into the next. It stops when
// either side is used up, and what was not written keeps the 0 of new_image.
void read_encoded(ByteView encoded, ByteSpan pixels) {
  auto next = encoded.begin();
  auto out = pixels.begin();
  while (next != encoded.end() && out != pixels.end()) {
    const auto left = encoded.end() - next;
    if (*next != run_escape) {
      *out++ = *next++;
    } else if (left >= 2 && next[1] == 0) {
      *out++ = run_escape;
      next += 2;
    } else if (left >= 3) {
      // The bytes 80 03 7F write four times 7F, or fewer when the picture has less room left.
      out = std::fill_n(out, std::min<std::ptrdiff_t>(next[1] + 1, pixels.end() - out), next[2]);
      next += 3;
    } else {
      // An escape cut off by the end of the data yields nothing.
      break;
    }
  }
}

ByteView at_most(ByteView bytes, std::size_t count) {
  return bytes.first(std::min(count, bytes.size()));
}

// The header must have passed is_sound_size, as its unsigned words become the int sizes of the
// picture here. A type outside the enum matches no case and leaves the pixels 0.
pr_image get_image(const Header& header, ByteView data) {
  auto image = new_image(header.width, header.height, header.depth);
  switch (header.type) {
    case DataType::old:
    case DataType::standard:
    case DataType::red_first:
      // Plain data is bounded by the picture's size; data_length counts only for the encoded form.
      std::ranges::copy(at_most(data, image.data.size()), image.data.begin());
      break;
    case DataType::run_length:
      read_encoded(at_most(data, header.data_length), image.data);
      break;
  }
  // Brings the pixels to the blue, green, red order of pr_image.
  if (header.type == DataType::red_first && image.is_true_colour()) swap_red_and_blue(image);
  return image;
}

pr_image without_padding_bytes(const pr_image& source) {
  auto image = new_image(source.width, source.height, 24);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.set_colour(x, y, source.colour_at(x, y));
  }
  return image;
}

// Rows are written as they lie in memory, padding included, under the default type standard. Depth
// 4 becomes 8 because such a picture already holds one byte per pixel.
platform::Bytes as_file(const pr_image& image, const std::vector<Colour>& colormap) {
  platform::Bytes file;
  ByteWriter out(file);
  put_image_header(out, {.width = static_cast<std::uint32_t>(image.width),
                         .height = static_cast<std::uint32_t>(image.height),
                         .depth = static_cast<std::uint32_t>(image.is_indexed() ? 8 : image.depth),
                         .data_length = static_cast<std::uint32_t>(image.data.size()),
                         .map_type = colormap.empty() ? MapType::none : MapType::rgb,
                         .map_length = static_cast<std::uint32_t>(3 * colormap.size())});
  for (const auto plane : {&Colour::red, &Colour::green, &Colour::blue}) {
    for (const auto& colour : colormap) out.u8(colour.*plane);
  }
  out.bytes(image.data);
  return file;
}

}  // namespace

std::optional<pr_image> rast_load(ByteView file, const Progress& progress) {
  progress.say("Checking if this is a Vantle rasterfile");
  ByteReader in(file);
  const auto header = get_image_header(in);
  if (!header) return progress.fail("Not a Vantle rasterfile");

  progress.say("Loading...");
  const auto map = in.bytes(header->map_length);
  if (!in.ok()) return progress.fail("Bad colormap!");
  // Has to precede get_image, which allocates by these numbers.
  if (!is_sound_size(header->width, header->height, header->depth)) {
    return progress.fail("Couldn't read image!");
  }
  auto image = get_image(*header, in.rest());
  // A raw map says nothing about colours.
  if (header->map_type == MapType::rgb) image.colormap = get_image_cmap(map);
  progress.say("Load succeeding.");
  return image;
}

platform::Bytes dump_rasterfile(const pr_image& image) {
  // A true-colour file may bring a colormap along, but its pixels do not refer to it, so none is
  // written.
  if (image.is_true_colour()) return as_file(without_padding_bytes(image), {});
  if (!image.is_indexed()) return as_file(image, {});
  const auto compressed = compress(image);
  return as_file(compressed, compressed.colormap);
}

}  // namespace viewer
