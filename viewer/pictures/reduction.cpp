/*
 * Converts a picture step by step between 1, 8 and 24 bits a pixel until it suits a screen's
 * depth. gen_image checks the picture's depth and hands it to a Conversion, whose steps each
 * replace the held picture by the result of a public function further down. dither24to8 numbers
 * the colours exactly if it can and otherwise diffuses errors over a fixed cube. ColourNumbering
 * serves both that exact attempt and compress, while ErrorRows serves both ditherers.
 */
#include "viewer/pictures/reduction.h"

#include <algorithm>
#include <unordered_map>

namespace viewer {
namespace {

constexpr int brightest = 255;

// Numbers the colours of a picture in the order in which they turn up.
class ColourNumbering {
 public:
  /// Nothing for a colour that no byte is left for.
  std::optional<std::uint8_t> number_of(Colour colour) {
    if (const auto known = numbers_.find(colour.packed()); known != numbers_.end()) {
      return known->second;
    }
    // Known colours are looked up first, so a full table still answers for them; only a 257th
    // distinct colour gets nothing.
    if (colours_.size() == std::tuple_size_v<Palette>) return std::nullopt;
    colours_.push_back(colour);
    return numbers_[colour.packed()] = static_cast<std::uint8_t>(colours_.size() - 1);
  }

  const std::vector<Colour>& colours() const { return colours_; }

 private:
  std::unordered_map<std::uint32_t, std::uint8_t> numbers_;
  std::vector<Colour> colours_;
};

// Grey levels with eight bits of fraction.
int weighted_grey(Colour colour) {
  // Multiplying before dividing keeps the fraction: 255 at 30 percent is 19584, or 76.5 in steps
  // of 1/256. White adds up to 19584 + 38515 + 7180 = 65279.
  const auto share = [](int value, int percent) { return value * percent * 256 / 100; };
  return share(colour.red, 30) + share(colour.green, 59) + share(colour.blue, 11);
}

// The Floyd-Steinberg errors that are waiting for the pixels of this row and the next.
class ErrorRows {
 public:
  explicit ErrorRows(int width) : current_(width + 2 * guard), next_(current_) {}

  int at(int x) const { return current_[x + guard]; }

  void spread(int x, int direction, int error) {
    const int here = x + guard;
    // Sixteenths are cut toward zero, so a little is lost: 100 is split into 43, 18, 31 and 6.
    // With direction -1 the same shares land mirrored, for a row walked from the right.
    current_[here + direction] += error * 7 / 16;
    next_[here - direction] += error * 3 / 16;
    next_[here] += error * 5 / 16;
    next_[here + direction] += error / 16;
  }

  void next_row() {
    // The finished row is cleared before the swap, so that the errors saved for the next row
    // survive and the row after it starts from zero.
    std::ranges::fill(current_, 0);
    current_.swap(next_);
  }

 private:
  static constexpr int guard = 1;  // Takes what falls over either edge.

  std::vector<int> current_;
  std::vector<int> next_;
};

constexpr int full_tone = 32768;
constexpr int half_tone = full_tone / 2;

// Darkens the shadows and stretches the highlights, since dots of light spread on a screen.
int tone_of(Colour colour) {
  // Half the grey stays below full_tone. Grey 128 gives 32767, then 16383, and as a shadow 8191;
  // the highlights start at 8192, so the two branches meet without a jump.
  const int intensity = weighted_grey(colour) / 2;
  return intensity < half_tone ? intensity / 2 : (intensity - half_tone) * 3 / 2 + half_tone / 2;
}

// One edge of the colour cube, whose index is green * 32 + blue * 8 + red.
struct CubeAxis {
  std::uint8_t Colour::*channel;
  int top_level;
  int stride;

  // Carried errors can push a value outside 0 to 255, hence the clamp. Red 200 gives 200 * 7 / 255
  // = 5, which value_of turns back into 182, leaving 18 to spread.
  int level_of(int value) const { return std::clamp(value * top_level / brightest, 0, top_level); }
  int value_of(int level) const { return level * brightest / top_level; }
};
// The levels multiply to 8 * 4 * 8 = 256, and a stride is the product of the level counts before
// it, so each index means one colour and fits a byte.
constexpr CubeAxis cube_axes[] = {
    {&Colour::red, 7, 1}, {&Colour::blue, 3, 8}, {&Colour::green, 7, 32}};

std::vector<Colour> colour_cube() {
  std::vector<Colour> cube(std::tuple_size_v<Palette>);
  for (int index = 0; index < std::ssize(cube); ++index) {
    for (const auto& axis : cube_axes) {
      cube[index].*axis.channel = axis.value_of(index / axis.stride % (axis.top_level + 1));
    }
  }
  return cube;
}

pr_image dither_to_cube(const pr_image& source) {
  auto image = new_image(source.width, source.height, 8);
  image.colormap = colour_cube();
  // A true-colour picture's colormap is a correction curve for each channel; the grey ramp that
  // stands in for a missing one changes nothing.
  const auto curves = source.palette();
  for (const auto& axis : cube_axes) {
    ErrorRows errors(source.width);
    for (int y = 0; y < source.height; ++y, errors.next_row()) {
      for (int x = 0; x < source.width; ++x) {
        const int value = curves[source.colour_at(x, y).*axis.channel].*axis.channel + errors.at(x);
        const int level = axis.level_of(value);
        // Each channel is dithered in a pass of its own and adds its part to the index, which
        // therefore has to start at zero.
        image.row(y)[x] += level * axis.stride;
        errors.spread(x, 1, value - axis.value_of(level));
      }
    }
  }
  return image;
}

std::optional<pr_image> index_exactly(const pr_image& source) {
  auto image = new_image(source.width, source.height, 8);
  ColourNumbering numbering;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      const auto number = numbering.number_of(source.colour_at(x, y));
      if (!number) return std::nullopt;
      image.row(y)[x] = *number;
    }
  }
  image.colormap = numbering.colours();
  return image;
}

// Takes a picture through conversions, announcing each first.
struct Conversion {
  pr_image image;
  const Progress& progress;

  template <typename Step>
  void apply(const char* announcement, Step step) {
    progress.say(announcement);
    image = step(std::move(image));
  }

  void for_monochrome() {
    if (image.is_true_colour()) apply("Dithering image (24bit to 8bit)", dither24to8);
    // This test sees the result of the one before, so true colour takes both steps and a 1-bit
    // picture none.
    if (image.is_indexed()) apply("Dithering image (8bit to 1bit)", dither8to1);
  }

  void for_colormap(ScreenFormat screen) {
    if (image.depth == 1) return apply("Expanding image (1bit to 8bit)", expand1to8);
    if (image.is_true_colour()) {
      apply(screen.depth == 8 ? "Dithering image (24bit to 8bit)..."
                              : "Dithering image (24bit to 8bit)",
            dither24to8);
    }
    // Unused entries must not count against the screen, and the cube brings 256 of them. On a
    // 4-bit colour screen 16 used colours stay exact, while 17 fall back to black and white, still
    // stored one byte a pixel.
    apply("Compressing colormap", compress);
    if (screen.grey) return apply("Converting colormap to grayscale", gray);
    if (image.colormap.size() > 1u << screen.depth) {
      apply("Dithering image (8bit to 1bit)", dither8to1);
      apply("Expanding image (1bit to 8bit)", expand1to8);
    }
  }

  void for_true_colour() {
    if (image.depth == 1) apply("Expanding image (1bit to 8bit)...", expand1to8);
    if (image.is_indexed()) apply("Expanding image (8bit to 24bit)...", expand8to24);
  }
};

}  // namespace

std::optional<pr_image> gen_image(pr_image image, ScreenFormat screen, const Progress& progress) {
  if (image.depth != 1 && !image.is_indexed() && !image.is_true_colour()) {
    return progress.fail("Cannot handle image depth of %d", image.depth);
  }
  Conversion conversion{std::move(image), progress};
  switch (screen.depth) {
    case 1:
      conversion.for_monochrome();
      break;
    case 4:
    case 8:
      conversion.for_colormap(screen);
      break;
    case 24:
      conversion.for_true_colour();
      break;
    default:
      return progress.fail("Cannot handle screen depth of %d", screen.depth);
  }
  return std::move(conversion.image);
}

pr_image compress(pr_image image) {
  const auto palette = image.palette();
  ColourNumbering numbering;
  std::array<std::optional<std::uint8_t>, std::tuple_size_v<Palette>> renumbered;
  for (int y = 0; y < image.height; ++y) {
    // Padding at a row's end is left out, or its bytes would count as colours in use.
    for (auto& pixel : image.row(y).first(image.width)) {
      auto& number = renumbered[pixel];
      // A byte has 256 values, which can't lead to more than 256 colours, so a number is always
      // found. Indexes of equal colours share one.
      if (!number) number = numbering.number_of(palette[pixel]);
      pixel = *number;
    }
  }
  image.colormap = numbering.colours();
  return image;
}

pr_image gray(pr_image image) {
  for (auto& colour : image.colormap) colour = Colour::grey(weighted_grey(colour) >> 8);
  return image;
}

pr_image dither8to1(const pr_image& source) {
  std::array<int, std::tuple_size_v<Palette>> tones;
  std::ranges::transform(source.palette(), tones.begin(), tone_of);
  auto image = new_image(source.width, source.height, 1);
  ErrorRows errors(source.width);
  for (int y = 0; y < source.height; ++y, errors.next_row()) {
    // Turning round at each row's end keeps the errors from drifting to one side.
    const int direction = y % 2 == 0 ? 1 : -1;
    for (int step = 0; step < source.width; ++step) {
      const int x = direction > 0 ? step : source.width - 1 - step;
      const int value = tones[source.row(y)[x]] + errors.at(x);
      const bool dark = value <= half_tone;
      if (dark) image.set_bit(x, y);
      // A dark pixel shows 0 and passes on its whole value; a light one shows full_tone and passes
      // on the difference, such as 21571 - 32768 = -11197.
      errors.spread(x, direction, dark ? value : value - full_tone);
    }
  }
  return image;
}

pr_image dither24to8(const pr_image& source) {
  auto exact = index_exactly(source);
  return exact ? std::move(*exact) : dither_to_cube(source);
}

pr_image expand1to8(const pr_image& source) {
  auto image = new_image(source.width, source.height, 8);
  // The order matters: a set bit means black and becomes index 1.
  image.colormap = {white, black};
  for (int y = 0; y < image.height; ++y) {
    const auto row = image.row(y);
    for (int x = 0; x < source.width; ++x) row[x] = source.bit_at(x, y) ? 1 : 0;
  }
  return image;
}

pr_image expand8to24(const pr_image& source) {
  const auto palette = source.palette();
  auto image = new_image(source.width, source.height, 24);
  for (int y = 0; y < source.height; ++y) {
    // Starts afresh at each row because rows can end in padding: five pixels fill 15 bytes of 16.
    auto out = image.row(y).begin();
    for (const auto index : source.row(y).first(source.width)) {
      const auto [red, green, blue] = palette[index];
      *out++ = blue;
      *out++ = green;
      *out++ = red;
    }
  }
  return image;
}

}  // namespace viewer
