/*
 * Checks row padding, renumbering, exact indexing, both kinds of dithering, the grey weights and
 * the refusal of other depths. nth_colour supplies as many distinct colours as a case needs, and
 * row_of_colours lays them out in a single row. The colour cube is judged by the average over many
 * pixels, since single pixels differ from their source.
 */
#include "viewer/pictures/reduction.h"

#include <gtest/gtest.h>

namespace viewer {
namespace {

using platform::Bytes;

Colour nth_colour(int n) {
  // Red alone tells the first 256 apart; from 256 on green is 90, so colour 256 differs from
  // colour 0.
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n / 256 * 90), 200};
}

pr_image row_of_colours(int count) {
  auto image = new_image(count, 1, 24);
  for (int x = 0; x < count; ++x) image.set_colour(x, 0, nth_colour(x));
  return image;
}

TEST(ColourReduction, RowsArePaddedByDepth) {
  // Rows end on an even byte, and 4 bits a pixel take a whole byte: nine pixels need 9 bytes and
  // get 10.
  EXPECT_EQ(
      (std::array{linelen(9, 1), linelen(9, 4), linelen(9, 8), linelen(5, 24), linelen(5, 32)}),
      (std::array<std::size_t, 5>{2, 10, 10, 16, 20}));
}

TEST(ColourReduction, CompressingKeepsEachUsedColourOnceInOrderOfUse) {
  auto image = new_image(3, 2, 8);
  image.colormap = {nth_colour(0), nth_colour(1), nth_colour(2), nth_colour(1)};
  // Indexes 3 and 1 have the same colour and share number 0; 200 lies past the colormap and reads
  // as black.
  image.data = {3, 2, 1, /* padding */ 0, 2, 200, 3, 0};
  const auto compressed = compress(image);
  EXPECT_EQ(compressed.colormap, (std::vector{nth_colour(1), nth_colour(2), black}));
  EXPECT_EQ(compressed.data, (Bytes{0, 1, 0, 0, 1, 2, 0, 0}));
}

TEST(ColourReduction, APictureKeepsItsColoursWhileTheScreenHasEnough) {
  const struct {
    int colours;
    int depth;
    bool exact;
  } cases[] = {{16, 4, true}, {17, 4, false}, {256, 8, true}, {257, 8, false}};
  for (const auto& [colours, depth, exact] : cases) {
    const auto shown = gen_image(row_of_colours(colours), {depth}, {}).value();
    // The cube's blue is 0, 85, 170 or 255, so a colour with blue 200 can't come out of it
    // unchanged.
    EXPECT_EQ(shown.colormap.at(shown.data[7]) == nth_colour(7), exact) << colours;
    EXPECT_LE(shown.colormap.size(), exact || depth == 8 ? 1u << depth : 2) << colours;
  }
}

TEST(ColourReduction, TheColourCubeKeepsTheAverageColour) {
  constexpr int side = 301;
  auto image = new_image(side, side, 24);
  // Row 0 brings 301 distinct colours to force the use of the cube, and the sums below leave it
  // out.
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x)
      image.set_colour(x, y, y == 0 ? nth_colour(x) : Colour{200, 100, 40});
  }
  const auto dithered = dither24to8(image);
  EXPECT_EQ(dithered.colormap.at(3 * 32 + 1 * 8 + 6), (Colour{218, 109, 85}));
  for (const auto& [channel, value] :
       {std::pair{&Colour::red, 200}, {&Colour::green, 100}, {&Colour::blue, 40}}) {
    double sum = 0;
    for (int y = 1; y < side; ++y) {
      for (int x = 0; x < side; ++x) sum += dithered.colormap[dithered.row(y)[x]].*channel;
    }
    EXPECT_NEAR(sum / side / (side - 1), value, 3);
  }
}

TEST(ColourReduction, AGreyScreenWeighsTheChannels) {
  auto image = new_image(3, 1, 8);
  image.colormap = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  image.data = {0, 1, 2, 0};
  EXPECT_EQ(gen_image(image, {.depth = 8, .grey = true}, {})->colormap,
            (std::vector{Colour::grey(76), Colour::grey(150), Colour::grey(28)}));
}

TEST(ColourReduction, MidGreyBecomesAPatternOnAMonochromeScreen) {
  // Each pixel brings 8191. With the errors, row 0 reaches 8191, 11774, 13342 and 14028; row 1,
  // from the right, 13407, 21571, 9734 and 17215.
  auto image = new_image(4, 2, 8);
  image.colormap = {Colour::grey(128)};
  // A set bit is dark, leftmost pixel first: values up to 16384 set all four bits in row 0, and
  // the second and fourth in row 1.
  EXPECT_EQ(gen_image(image, {.depth = 1}, {})->data, (Bytes{0b1111'0000, 0, 0b0101'0000, 0}));
}

TEST(ColourReduction, OtherDepthsAreRefused) {
  std::string said;
  const Progress progress{[&](const std::string& text) { said = text; }};
  // Each call has just one unsuitable depth, so the message shows which check refused it.
  EXPECT_FALSE(gen_image(new_image(1, 1, 16), {24}, progress));
  EXPECT_EQ(said, "Cannot handle image depth of 16");
  EXPECT_FALSE(gen_image(new_image(1, 1, 8), {16}, progress));
  EXPECT_EQ(said, "Cannot handle screen depth of 16");
}

}  // namespace
}  // namespace viewer
