// The readers against pictures that netpbm and the TIFF tools have written.
#include <gtest/gtest.h>

#include <random>

#include "platform/process.h"
#include "tests/support/scratch.h"
#include "viewer/pictures/picture_file.h"
#include "viewer/pictures/raster_file.h"
#include "viewer/pictures/reduction.h"
#include "viewer/pictures/tiff.h"

namespace viewer {
namespace {

using namespace std::string_literals;
using platform::Bytes;

// A picture as shown on a true-colour screen, in netpbm's format.
std::string as_ppm(pr_image picture) {
  // Going through the viewer's own conversion lets pictures of different depths be compared by the
  // colours they show. If there is no result, value() throws, which fails the test.
  const auto image = gen_image(std::move(picture), {.depth = 24}, {}).value();
  auto ppm = platform::formatted("P6\n%d %d\n255\n", image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto [red, green, blue] = image.colour_at(x, y);
      ppm.append({static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue)});
    }
  }
  return ppm;
}

// The words follow the magic number in this order: width, height, depth, data length, type, map
// type, map length.
std::string raster(std::array<std::uint32_t, 7> words, const std::string& rest) {
  Bytes header{0x59, 0xA6, 0x6A, 0x95};
  for (const auto word : words) platform::ByteWriter(header).u32(word);
  return std::string(platform::text_of(header)) + rest;
}

// Three pixels in a row under a map of four greys. The codes start 3 bits wide.
std::string small_gif(const std::string& image_data, const std::string& before_image = "") {
  // Flags 81 announce a map of 2 << 1 = 4 colours. The map starts at byte 13, the comma is byte
  // 25, the image's width and height take bytes 30 to 33 and its flags byte 34; tests below patch
  // the file at such offsets.
  return "GIF87a\3\0\1\0\x81\0\0"
         "\0\0\0\1\1\1\2\2\2\3\3\3"s +
         before_image + ",\0\0\0\0\3\0\1\0\0"s + image_data;
}

class PictureReaders : public testing::Test {
 protected:
  // Odd widths pad the rows; noise fills a GIF's code table, and flat areas make long strings.
  PictureReaders() {
    // Reducing each channel to six levels leaves at most 216 colours, so mapped.ppm fits a
    // colormap of 256 entries.
    shell(
        "for seed in 1 2 3; do pgmnoise -randomseed $seed 301 203 >$seed.pgm; done;"
        "rgb3toppm 1.pgm 2.pgm 3.pgm >colour.ppm;"
        "pamdepth 5 colour.ppm | pamdepth 255 | pnmpad -white -bottom 900 >mapped.ppm;"
        "pgmtopbm -threshold 1.pgm | pnmpad -black -top 20 >bits.pbm");
  }

  std::string shell(const std::string& commands) const {
    // The commands run in the scratch directory, so plain file names are enough, and -e stops at
    // the first command that fails.
    const auto result = platform::run_command({.arguments = {"sh", "-ec", commands},
                                               .error = platform::null_device,
                                               .directory = scratch.path()},
                                              std::nullopt, platform::Output::captured);
    EXPECT_TRUE(result.succeeded()) << commands;
    return result.output;
  }

  std::optional<LoadedPicture> read(const std::string& contents) {
    return read_picture(scratch.write("picture", contents), progress);
  }

  test::ScratchDirectory scratch;
  std::vector<std::string> messages;
  Progress progress{[this](const std::string& text) { messages.push_back(text); }};
};

TEST_F(PictureReaders, GiveThePixelsThatOtherProgramsReadBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"pnmtorast -standard bits.pbm", "rasttopnm"},
      {"pnmtorast -rle bits.pbm", "rasttopnm"},
      {"pnmtorast -standard mapped.ppm", "rasttopnm"},
      {"pnmtorast -rle mapped.ppm", "rasttopnm"},
      {"pnmtorast -standard 1.pgm", "rasttopnm"},
      {"pnmtorast -standard colour.ppm", "rasttopnm"},
      {"pamtogif mapped.ppm", "giftopnm"},
      {"pamtogif -interlace mapped.ppm", "giftopnm"},
      {"pamtogif -noclear mapped.ppm", "giftopnm"},
      {"pamtogif bits.pbm", "giftopnm"},
      {"ppmmake red 1500 1000 | pamtogif", "giftopnm"},
      {"pamtotiff -truecolor colour.ppm", "tifftopnm"},
      {"pamtotiff -truecolor -lzw colour.ppm", "tifftopnm"},
      {"pamtotiff -packbits mapped.ppm", "tifftopnm"},
      {"pamdepth 1 colour.ppm | pamdepth 255 | pamtotiff -indexbits=4", "tifftopnm"},
      {"pamtotiff -miniswhite bits.pbm", "tifftopnm"},
      {"pamtotiff -miniswhite -g3 bits.pbm", "tifftopnm"},
      {"pamtotiff -miniswhite -g4 bits.pbm", "tifftopnm"},
  };
  for (const auto& [writer, reader] : cases) {
    const auto picture = read(shell(writer + " >made; cat made"));
    ASSERT_TRUE(picture) << writer;
    // ppmtoppm turns bitmaps and greymaps into the P6 form that as_ppm gives. Comparing inside
    // EXPECT_TRUE keeps large binary strings out of a failure's message.
    EXPECT_TRUE(as_ppm(picture->image) == shell(reader + " made | ppmtoppm")) << writer;
  }
}

TEST_F(PictureReaders, RasterDataComesInFourArrangements) {
  // In the run-length file 80 00 gives 80, 41 stands for itself and 80 03 7F gives four times 7F.
  // The first pixel is thus blue 80, green 41, red 7F. Type 3 stores red first, and at depth 32 a
  // dash fills the padding byte.
  const auto expected = "P6\n2 1\n255\n\x7F\x41\x80\x7F\x7F\x7F"s;
  for (const auto& file : {
           raster({2, 1, 24, 6, 2, 0, 0}, "\x80\0\x41\x80\x03\x7F"s),
           raster({2, 1, 24, 6, 3, 0, 0}, "\x7F\x41\x80\x7F\x7F\x7F"),
           raster({2, 1, 32, 8, 0, 0, 0}, "-\x80\x41\x7F-\x7F\x7F\x7F"),
           raster({2, 1, 32, 8, 3, 0, 0}, "-\x7F\x41\x80-\x7F\x7F\x7F"),
       }) {
    EXPECT_EQ(as_ppm(read(file).value().image), expected);
  }
}

TEST_F(PictureReaders, ARawMapShowsGreyAndAnIndexBeyondTheMapBlack) {
  // Map type 2 leaves the colormap empty, so index Z shows as the grey of that level. The map of
  // three bytes below has one entry, which index 7 exceeds.
  EXPECT_EQ(as_ppm(read(raster({1, 1, 8, 2, 1, 2, 3}, "abcZ"))->image), "P6\n1 1\n255\nZZZ");
  EXPECT_EQ(as_ppm(read(raster({2, 1, 8, 2, 1, 1, 3}, "abc\0\7"s))->image),
            "P6\n2 1\n255\nabc\0\0\0"s);
}

TEST_F(PictureReaders, GreyAndOneBitTiffsFollowTheirOwnRules) {
  const auto first_pixels = [&](const std::string& command) {
    // The P6 header with one-digit sizes takes 3 + 4 + 4 = 11 bytes; what follows is the pixels.
    return as_ppm(read(shell(command + " >made; cat made")).value().image).substr(11);
  };
  EXPECT_EQ(first_pixels("pgmmake 1 1 1 | pamtotiff -minisblack"), "\xFE\xFE\xFE");
  EXPECT_EQ(first_pixels("pgmmake 0 1 1 | pamtotiff -miniswhite"), "\1\1\1");
  EXPECT_EQ(first_pixels("pgmmake -maxval 15 1 3 1 | pamtotiff"), std::string(9, '\xEF'));
  EXPECT_EQ(first_pixels("pgmmake -maxval 3 1 3 1 | pamtotiff"), std::string(9, '\xBF'));
  EXPECT_EQ(first_pixels("pbmmake -white 1 1 | pamtotiff -minisblack"), "\0\0\0"s);
  EXPECT_EQ(first_pixels("printf abcd >raw; raw2tiff -w 1 -l 1 -b 4 -p rgb raw t; cat t"), "abc");
}

TEST_F(PictureReaders, EachDirectoryOfATiffIsAPage) {
  shell("pamtotiff -truecolor colour.ppm >1; pamtotiff mapped.ppm >2; tiffcp 1 2 1 pages");
  EXPECT_EQ(read_picture(scratch.path("pages"), progress).value().tiff_pages, 3);
  auto second = TiffFile::open(scratch.path("pages"))->tiff_load_one(2);
  EXPECT_TRUE(as_ppm(second.value()) == scratch.read("mapped.ppm"));
}

TEST_F(PictureReaders, AGifThatGoesWrongKeepsThePixelsBefore) {
  // With root size 2, code 4 clears, 5 ends and 6 is the first free slot. In the first case the
  // bytes 94 0B hold the codes 4, 2, 6, 5. Code 6 is being defined as it is used: it repeats the 2
  // and adds its own first pixel, so three 2s result. The fourth byte of data is row padding.
  const std::pair<std::string, Bytes> cases[] = {
      {small_gif("\2\2\x94\x0B\0;"s, "!\xFE\2hi\0"s), {2, 2, 2, 0}},  // clear 2 6 end
      {small_gif("\2\2\x5C\x01\0;"s), {3, 0, 0, 0}},                  // clear 3 end
      {small_gif("\2\2\xDC\x03\0;"s), {3, 0, 0, 0}},                  // clear 3 7, not yet defined
      {small_gif("\2\2\x74\x00\0;"s), {0, 0, 0, 0}},  // clear 6, with nothing before
      {small_gif("\2\1\x0C\0;"s), {1, 0, 0, 0}},
  };
  for (const auto& [file, pixels] : cases) {
    EXPECT_EQ(read(file).value().image.data, pixels);
    // "Load succeeding." comes last, so the complaint stands just before it. A 0 in the third
    // pixel marks the cases that ended early.
    EXPECT_EQ(messages.end()[-2].ends_with(": Short read within image data\n"), pixels[2] == 0);
  }
  auto local_map = small_gif("abcdef\2\2\x44\x00\0;"s);
  // Byte 34 holds the image's flags: 80 announces a local map of two colours, abc and def. The
  // codes after clear are 0, 1, 0.
  local_map[34] = '\x80';
  EXPECT_EQ(as_ppm(read(local_map)->image), "P6\n3 1\n255\nabcdefabc");
}

TEST_F(PictureReaders, RefuseWhatTheyCannotShow) {
  const auto tiff = "pamtotiff -truecolor colour.ppm >t; "s;
  // The sizes 80000000 by 80000000 multiply to 0 in 32 bits, so they check the bound against
  // overflow. The GIF patches change the version, the aspect byte and the size; root size 0C is
  // 12, one more than the reader accepts.
  for (const auto& file : {
           ""s,
           "\x95\x6A\xA6\x59" + std::string(40, '\1'),
           raster({0, 1, 8, 0, 1, 0, 0}, ""),
           raster({1, 1, 0, 0, 1, 0, 0}, ""),
           raster({1, 1, 33, 0, 1, 0, 0}, ""),
           raster({0x80000000, 0x80000000, 32, 0, 1, 0, 0}, ""),
           raster({1, 1, 8, 0, 1, 1, 0xFFFFFFFF}, ""),
           small_gif("\2\1\x0C\0;"s).replace(4, 1, "9"),
           small_gif("\2\1\x0C\0;"s).replace(12, 1, "\1"),
           small_gif("\2\1\x0C\0;"s).replace(30, 4, "\xFF\xFF\xFF\xFF"),
           small_gif("\x0C\1\x0C\0;"s),
           small_gif("", ";"),
           shell("pamdepth 65535 1.pgm | pamtotiff >t; cat t"),
           shell(tiff + "tiffcp -t t u; cat u"),
           shell(tiff + "tiffcp -p separate t u; cat u"),
           shell(tiff + "tiffset -s 262 1 t; cat t"),
       }) {
    EXPECT_FALSE(read(file)) << file.substr(0, 40);
    EXPECT_EQ(messages.back(), "Unrecognized file type");
  }
  EXPECT_FALSE(read_picture(scratch.path(), progress));
  EXPECT_EQ(messages.back(), "Cannot load directory.");
  EXPECT_FALSE(read_picture("/dev/zero", progress));
  EXPECT_EQ(messages.back(), "Not a regular file - cannot load.");
}

TEST_F(PictureReaders, SurviveDamageAnywhere) {
  std::mt19937 random(1);
  for (const auto* writer : {"pnmtorast -rle", "pamtogif", "pamtotiff -lzw"}) {
    const auto file = shell("pamcut 0 0 9 9 mapped.ppm | "s + writer + " >made; cat made");
    int shown = 0;
    for (int round = 0; round < 200; ++round) {
      // Odd rounds also cut the file; the + 1 leaves at least one byte for the flip below.
      auto damaged = file.substr(0, round % 2 == 0 ? file.size() : random() % file.size() + 1);
      damaged[random() % damaged.size()] ^= static_cast<char>(1 << random() % 4);
      const auto picture = read(damaged);
      // A damaged header can claim a huge picture, and converting that would take long.
      if (picture && picture->image.data.size() < 1 << 20) {
        shown += gen_image(picture->image, {.depth = 4}, {}) ? 1 : 0;
      }
    }
    EXPECT_GT(shown, 0) << writer;
  }
}

TEST_F(PictureReaders, ReadCompressedFilesByEitherName) {
  shell("pamtogif mapped.ppm | compress -f >x.gif.Z");
  // Only x.gif.Z exists: the first name gets there by the added suffix, the second by its own.
  for (const auto* name : {"x.gif", "x.gif.Z"}) {
    const auto picture = read_picture(scratch.path(name), progress);
    EXPECT_TRUE(as_ppm(picture.value().image) == scratch.read("mapped.ppm")) << name;
  }
  EXPECT_FALSE(openfile(scratch.path("y.gif"), progress));
  EXPECT_EQ(messages.back(), "Cannot open file!");
}

TEST_F(PictureReaders, WhatIsPrintedIsWhatTheScreenShows) {
  const auto picture = read(shell("pamtogif mapped.ppm")).value().image;
  // These depths take the three routes of dump_rasterfile: plain bits, indexes and true colour.
  for (const int depth : {1, 8, 24}) {
    const auto shown = gen_image(picture, {depth}, {}).value();
    scratch.write("printed", platform::text_of(dump_rasterfile(shown)));
    EXPECT_TRUE(shell("rasttopnm printed | ppmtoppm") == as_ppm(shown)) << depth;
  }
  // The map that this true-colour file carries must be gone from the printed one, and the padding
  // dash must have become 0.
  const auto with_map = read(raster({1, 1, 24, 4, 1, 1, 3}, "mapbgr-"))->image;
  EXPECT_EQ(platform::text_of(dump_rasterfile(*gen_image(with_map, {24}, {}))),
            raster({1, 1, 24, 4, 1, 0, 0}, "bgr\0"s));
}

}  // namespace
}  // namespace viewer
