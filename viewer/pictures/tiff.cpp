/*
 * Opens a TIFF file through libtiff, counts its pages and reads one page as a picture of 1, 8 or
 * 24 bits a pixel. tiff_load_one selects the page, then read_layout turns away the forms that the
 * row code can't take, read_colormap builds the colours, and read_pixels decodes line by line and
 * passes each to store_row. A stage that refuses returns nothing, which skips the stages after it.
 * The libtiff handle keeps a current page, so the selection has to come first.
 */
#include "viewer/pictures/tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "viewer/common/debug.h"

namespace viewer {
namespace {

using platform::ByteView;

constexpr int brightest = 255;
constexpr int brightest_map_value = 65535;

// How the samples of one page are stored.
struct Layout {
  std::uint32_t width = 0;
  std::uint32_t length = 0;
  std::uint16_t bits = 0;
  std::uint16_t samples = 0;
  std::uint16_t photometric = 0;

  int depth() const { return samples > 1 ? 24 : bits == 1 ? 1 : 8; }
};

// libtiff's errors and warnings.
void TIFFerr(const char* /*module*/, const char* format, va_list arguments) {
  if (debugFlag == 0) return;
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
}

template <typename... Values>
std::nullopt_t refuse(const char* reason, Values... values) {
  // With no values the reason is printed as plain text, not as a format. The returned nullopt fits
  // an optional of any type, so readers with different results can share this.
  if constexpr (sizeof...(values) == 0) {
    dbgprintf("%s", reason);
  } else {
    dbgprintf(reason, values...);
  }
  return std::nullopt;
}

bool is_read_by_scanlines(TIFF* file, const Layout& layout) {
  std::uint16_t planes = 0;
  TIFFGetFieldDefaulted(file, TIFFTAG_PLANARCONFIG, &planes);
  // With a single sample there is just one plane, so separate storage makes no difference.
  return TIFFIsTiled(file) == 0 && (planes == PLANARCONFIG_CONTIG || layout.samples == 1);
}

std::optional<Layout> read_layout(TIFF* file) {
  Layout layout;
  TIFFGetFieldDefaulted(file, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(file, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  if (layout.bits > 8) return refuse("Can't handle more than 8 bits per sample!\n");
  if (layout.samples != 1 && layout.samples != 3 && layout.samples != 4) {
    return refuse("Can't handle %d samples per pixel!\n", layout.samples);
  }
  // Leaves 1, 2, 4 and 8 bits, which divide a byte evenly, and 8 alone for colour; 3 fails because
  // 8 % 3 is 2. Zero has to be caught before the remainder is taken.
  if (layout.bits == 0 || 8 % layout.bits != 0 || (layout.samples > 1 && layout.bits != 8)) {
    return refuse("bad bits/sample: %d\n", layout.bits);
  }
  TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(file, TIFFTAG_IMAGELENGTH, &layout.length);
  dbgprintf("Height: %d Width: %d\n", layout.length, layout.width);
  if (!is_sound_size(layout.width, layout.length, layout.depth())) {
    return refuse("Couldn't malloc space for image!\n");
  }
  if (!is_read_by_scanlines(file, layout)) return refuse("Can't handle tiles or planes!\n");
  // RGB has to come with several samples and anything else with one, so read_colormap can't meet
  // RGB in a picture that needs a colormap.
  if (TIFFGetField(file, TIFFTAG_PHOTOMETRIC, &layout.photometric) == 0 ||
      (layout.photometric == PHOTOMETRIC_RGB) != (layout.samples > 1)) {
    return refuse("unknown photometric (cmap): %d\n", layout.photometric);
  }
  return layout;
}

std::vector<Colour> grey_ramp(int entries, bool from_white) {
  dbgprintf("%d graylevels (min=%s), \n", entries, from_white ? "white" : "black");
  std::vector<Colour> ramp;
  for (int i = 0; i < entries; ++i) {
    const int level = i * brightest / entries;
    ramp.push_back(Colour::grey(from_white ? brightest - level : level));
  }
  return ramp;
}

std::optional<std::vector<Colour>> stored_colormap(TIFF* file, int entries) {
  const std::uint16_t* red = nullptr;
  const std::uint16_t* green = nullptr;
  const std::uint16_t* blue = nullptr;
  // The three arrays belong to libtiff, so their values are copied out below. Each has an entry
  // for every possible sample, 16 for 4 bits.
  if (TIFFGetField(file, TIFFTAG_COLORMAP, &red, &green, &blue) == 0) {
    return refuse("missing colormap\n");
  }
  dbgprintf("colormapped \n");
  const auto scaled = [](int value) -> std::uint8_t {
    // 65535 becomes 255 and 32768 becomes 127.
    return value * brightest / brightest_map_value;
  };
  std::vector<Colour> colormap;
  for (int i = 0; i < entries; ++i) {
    colormap.push_back({scaled(red[i]), scaled(green[i]), scaled(blue[i])});
  }
  return colormap;
}

// Empty for the pages that need none.
std::optional<std::vector<Colour>> read_colormap(TIFF* file, const Layout& layout) {
  if (layout.photometric == PHOTOMETRIC_MASK) {
    return refuse("Don't know how to handle PHOTOMETRIC_MASK\n");
  }
  if (layout.photometric > PHOTOMETRIC_MASK) {
    return refuse("unknown photometric (cmap): %d\n", layout.photometric);
  }
  if (layout.depth() != 8) {
    dbgprintf(layout.depth() == 1 ? "monochrome \n" : "truecolor \n");
    return std::vector<Colour>{};
  }
  const int entries = 1 << layout.bits;
  if (layout.photometric == PHOTOMETRIC_PALETTE) return stored_colormap(file, entries);
  return grey_ramp(entries, layout.photometric == PHOTOMETRIC_MINISWHITE);
}

void store_row(ByteView scanline, const Layout& layout, pr_image& image, int y) {
  if (layout.samples > 1) {
    for (int x = 0; x < image.width; ++x) {
      // The step is the sample count, so a fourth sample is passed over.
      const auto pixel = scanline.subspan(static_cast<std::size_t>(x) * layout.samples);
      image.set_colour(x, y, {pixel[0], pixel[1], pixel[2]});
    }
  } else if (layout.bits == image.depth) {
    std::ranges::copy(scanline, image.row(y).begin());
  } else {
    const int per_byte = 8 / layout.bits;
    for (int x = 0; x < image.width; ++x) {
      // The leftmost pixel sits in the highest bits. With 2 bits a pixel, pixel 5 is in byte 1,
      // shifted down by (4 - 1 - 1) * 2 = 4 and masked with 3.
      const int shift = (per_byte - 1 - x % per_byte) * layout.bits;
      image.row(y)[x] = scanline[x / per_byte] >> shift & ((1 << layout.bits) - 1);
    }
  }
}

std::optional<pr_image> read_pixels(TIFF* file, const Layout& layout) {
  const std::uint64_t row_bits = std::uint64_t{layout.width} * layout.samples * layout.bits;
  platform::Bytes scanline((row_bits + 7) / 8);
  // libtiff fills the buffer by its own reckoning of a line, so a larger size there would overrun
  // it. Five pixels of 4 bits take (20 + 7) / 8 = 3 bytes.
  if (TIFFScanlineSize64(file) != scanline.size()) {
    return refuse("can't allocate memory for scanline buffer...\n");
  }
  auto image = new_image(layout.width, layout.length, layout.depth());
  for (int y = 0; y < image.height; ++y) {
    if (TIFFReadScanline(file, scanline.data(), y, 0) < 0) {
      return refuse("bad data read on line: %d\n", y);
    }
    store_row(scanline, layout, image, y);
  }
  return image;
}

}  // namespace

TiffFile::TiffFile(tiff* handle) : handle_(handle, TIFFClose) {}

std::optional<TiffFile> TiffFile::open(const std::string& path) {
  // Set before the file is opened, so that messages from opening go the same way. The handlers
  // hold for the whole process.
  TIFFSetErrorHandler(TIFFerr);
  TIFFSetWarningHandler(TIFFerr);
  TIFF* handle = TIFFOpen(path.c_str(), "r");
  if (handle == nullptr) return refuse("Couldn't open %s as a TIFF file!\n", path.c_str());
  return TiffFile(handle);
}

int TiffFile::page_count() {
  // Counting moves the handle's current page, so tiff_load_one selects its own each time. Three
  // pages mean two successful reads and a result of 3.
  TIFFSetDirectory(handle_.get(), 0);
  int pages = 1;
  while (TIFFReadDirectory(handle_.get()) != 0) ++pages;
  return pages;
}

std::optional<pr_image> TiffFile::tiff_load_one(int page) {
  TIFF* file = handle_.get();
  // libtiff counts pages from 0.
  if (TIFFSetDirectory(file, page - 1) == 0) return std::nullopt;
  if (debugFlag != 0) TIFFPrintDirectory(file, stderr, 0);
  const auto layout = read_layout(file);
  const auto colormap = layout ? read_colormap(file, *layout) : std::nullopt;
  auto image = colormap ? read_pixels(file, *layout) : std::nullopt;
  if (image) image->colormap = *colormap;
  return image;
}

}  // namespace viewer
