// The settings of the Properties window, and the raster that they make.
#pragma once

#include <array>
#include <chrono>

namespace viewer {

struct PaperSize {
  const char* label;
  float width;  ///< In inches.
  float height;
};

inline constexpr std::array<PaperSize, 6> sizetable{{{"USLetter", 8.5F, 11.0F},
                                                     {"USLegal", 8.5F, 14.0F},
                                                     {"A3", 11.693F, 16.535F},
                                                     {"A4", 8.268F, 11.693F},
                                                     {"A5", 5.827F, 8.268F},
                                                     {"B5", 6.929F, 9.842F}}};
inline constexpr std::array dpitable{72, 85, 100, 150, 300, 400};

enum class Orientation { left, right, upside_down, upright };

struct Properties {
  int paper = 0;      ///< In `sizetable`.
  int dpi_index = 1;  ///< In `dpitable`.
  Orientation orientation = Orientation::upright;
  bool antialias = false;
  std::chrono::seconds timeout{30};
  bool ignore_comments = false;  ///< The interpreter finds the pages, not the structuring comments.

  bool is_landscape() const {
    return orientation == Orientation::left || orientation == Orientation::right;
  }
};

/// From points to pixels, whose y runs downwards.
struct DeviceMatrix {
  double a = 0;
  double b = 0;
  double c = 0;
  double d = 0;
  int tx = 0;
  int ty = 0;
};

struct Paper {
  int pixw = 0;  ///< The raster's size in pixels.
  int pixh = 0;
  int dpi = 0;
  bool mono = false;  ///< The raster is one bit deep.
  DeviceMatrix ctm;
  int width_in_points = 0;  ///< As the document sees the page, whichever way it is turned.
  int height_in_points = 0;
};

/// With an antialiasing factor the raster is so many times finer, and one bit deep.
Paper MakePaper(const Properties& properties, int antialiasing_factor = 0);

}  // namespace viewer
