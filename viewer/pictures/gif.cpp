// A GIF file as far as it is read here, with little-endian numbers:
//
//   "GIF87a", width (2), height (2), flags, background, aspect (0), [global colormap]
//   any number of   '!', label, data blocks
//   ',', left (2), top (2), width (2), height (2), flags, [local colormap], root size, data blocks
//
// Data blocks are a length byte and that many bytes; length 0 ends them. An image's blocks hold LZW
// codes, least significant bit first.
#include "viewer/pictures/gif.h"

#include <algorithm>
#include <array>

namespace viewer {
namespace {

using platform::ByteReader;
using platform::Bytes;
using platform::ByteSpan;
using platform::ByteView;

constexpr std::string_view signature = "GIF87a";
constexpr std::uint8_t extension_introducer = '!';
constexpr std::uint8_t image_introducer = ',';

constexpr std::uint8_t has_colormap = 0x80;
constexpr std::uint8_t is_interlaced = 0x40;
constexpr std::uint8_t colormap_bits = 0x07;

constexpr int widest_code = 12;
constexpr unsigned table_size = 1 << widest_code;

struct Pass {
  int first_row;
  int step;
};
constexpr Pass interlaced_passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr Pass single_pass[] = {{0, 1}};

struct ImageHeader {
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<Colour> colormap;
  int root_size = 0;
};

std::vector<Colour> gifin_load_cmap(ByteReader& in, std::uint8_t flags) {
  std::vector<Colour> colormap((flags & has_colormap) != 0 ? 2 << (flags & colormap_bits) : 0);
  for (auto& colour : colormap) colour = {in.u8(), in.u8(), in.u8()};
  return colormap;
}

// The contents of a run of data blocks, up to the last whole one.
Bytes gifin_read_data_blocks(ByteReader& in) {
  Bytes data;
  while (const auto length = in.u8()) platform::ByteWriter(data).bytes(in.bytes(length));
  return data;
}

// Gives the global colormap, which may be empty.
std::optional<std::vector<Colour>> gifin_open_file(ByteReader& in) {
  if (in.text(signature.size()) != signature) return std::nullopt;
  in.skip(2 * sizeof(std::uint16_t));
  const auto flags = in.u8();
  in.skip(1);
  if (const auto aspect = in.u8(); aspect != 0) return std::nullopt;
  return gifin_load_cmap(in, flags);
}

std::optional<ImageHeader> gifin_open_image(ByteReader& in) {
  auto introducer = in.u8();
  for (; introducer == extension_introducer; introducer = in.u8()) {
    in.skip(1);
    gifin_read_data_blocks(in);
  }
  if (introducer != image_introducer) return std::nullopt;
  in.skip(2 * sizeof(std::uint16_t));
  ImageHeader header{.width = in.u16(), .height = in.u16()};
  const auto flags = in.u8();
  header.interlaced = (flags & is_interlaced) != 0;
  header.colormap = gifin_load_cmap(in, flags);
  header.root_size = in.u8();
  if (!in.ok() || header.root_size >= widest_code) return std::nullopt;
  return header;
}

class CodeReader {
 public:
  explicit CodeReader(ByteView data) : data_(data) {}

  std::optional<unsigned> next(int width) {
    for (; held_ < width; held_ += 8) {
      if (position_ == data_.size()) return std::nullopt;
      bits_ |= data_[position_++] << held_;
    }
    const unsigned code = bits_ & ((1u << width) - 1);
    bits_ >>= width;
    held_ -= width;
    return code;
  }

 private:
  ByteView data_;
  std::size_t position_ = 0;
  unsigned bits_ = 0;
  int held_ = 0;
};

// Every string in the table has been put out before, so an entry only says where.
struct Run {
  std::size_t start = 0;
  std::size_t length = 0;
};

Run repeat(Run earlier, ByteSpan pixels, std::size_t start) {
  const auto length = std::min(earlier.length, pixels.size() - start);
  // The string that is just being defined ends with its own first pixel, so that comes last.
  std::copy_n(&pixels[earlier.start], length - 1, &pixels[start]);
  pixels[start + length - 1] = pixels[earlier.start + length - 1];
  return {start, length};
}

// False when the codes end, or make no sense, before `pixels` is full.
bool decode_pixels(ByteView data, int root_size, ByteSpan pixels) {
  const unsigned clear_code = 1u << root_size;
  const unsigned end_code = clear_code + 1;
  std::vector<Run> table(table_size);
  CodeReader codes(data);
  int width = root_size + 1;
  unsigned free_slot = end_code + 1;
  Run previous;

  for (std::size_t filled = 0; filled < pixels.size(); filled += previous.length) {
    const auto code = codes.next(width).value_or(end_code);
    if (code == clear_code) {
      width = root_size + 1;
      free_slot = end_code + 1;
      previous = {};
      continue;
    }
    if (previous.length > 0 && free_slot < table_size) {
      table[free_slot++] = {previous.start, previous.length + 1};
      if (free_slot == 1u << width && width < widest_code) ++width;
    }
    if (code == end_code || code >= free_slot) return false;
    if (code < clear_code) {
      pixels[filled] = static_cast<std::uint8_t>(code);
      previous = {filled, 1};
    } else {
      previous = repeat(table[code], pixels, filled);
    }
  }
  return true;
}

void fill_rows(pr_image& image, ByteView pixels, std::span<const Pass> passes) {
  ByteReader rows(pixels);
  for (const auto& pass : passes) {
    for (int y = pass.first_row; y < image.height; y += pass.step) {
      std::ranges::copy(rows.bytes(image.width), image.row(y).begin());
    }
  }
}

}  // namespace

std::optional<pr_image> gif_load(ByteView file, const std::string& name, const Progress& progress) {
  progress.say("Checking if this is a GIF file");
  ByteReader in(file, platform::ByteOrder::little);
  const auto global_colormap = gifin_open_file(in);
  const auto header = global_colormap ? gifin_open_image(in) : std::nullopt;
  if (!header || !is_sound_size(header->width, header->height, 8)) return std::nullopt;

  Bytes pixels(static_cast<std::size_t>(header->width) * header->height);
  if (!decode_pixels(gifin_read_data_blocks(in), header->root_size, pixels)) {
    progress.say("%s: Short read within image data\n", name.c_str());
  }
  auto image = new_image(header->width, header->height, 8);
  image.colormap = header->colormap.empty() ? *global_colormap : header->colormap;
  using Passes = std::span<const Pass>;
  fill_rows(image, pixels, header->interlaced ? Passes(interlaced_passes) : Passes(single_pass));
  progress.say("Load succeeding.");
  return image;
}

}  // namespace viewer
