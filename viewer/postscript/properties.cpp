/*
 * Works out the raster for the chosen paper, resolution and orientation, with the matrix that maps
 * the page onto it. Sizes are first computed for the upright sheet and swapped for landscape, and
 * the matrix is made last because its offsets are the final sides.
 */
#include "viewer/postscript/properties.h"

#include <algorithm>

namespace viewer {
namespace {

constexpr int points_per_inch = 72;
constexpr int maxColorDPI = 100;  // Finer rasters would take too much memory in colour.

DeviceMatrix matrix_for(Orientation orientation, const Paper& paper) {
  const double scale = static_cast<double>(paper.dpi) / points_per_inch;
  switch (orientation) {
    case Orientation::left:
      return {0, -scale, -scale, 0, paper.pixw, paper.pixh};
    case Orientation::right:
      return {0, scale, scale, 0, 0, 0};
    case Orientation::upside_down:
      return {-scale, 0, 0, scale, paper.pixw, 0};
    case Orientation::upright:
      break;
  }
  return {scale, 0, 0, -scale, 0, paper.pixh};
}

}  // namespace

Paper MakePaper(const Properties& properties, int antialiasing_factor) {
  const auto& size = sizetable.at(properties.paper);
  Paper paper{.dpi = dpitable.at(properties.dpi_index) * std::max(antialiasing_factor, 1)};
  // Fractions are cut off: USLetter at 85 dpi is 722 by 935 pixels, from 722.5 by 935.
  paper.pixw = static_cast<int>(size.width * static_cast<float>(paper.dpi));
  paper.pixh = static_cast<int>(size.height * static_cast<float>(paper.dpi));
  paper.mono = antialiasing_factor > 0 || paper.dpi > maxColorDPI;
  // Taken from the whole pixels, so those 722 give 611 points and not 612. This must come before
  // the swap, as the document sees the sheet upright.
  paper.width_in_points = paper.pixw * points_per_inch / paper.dpi;
  paper.height_in_points = paper.pixh * points_per_inch / paper.dpi;
  if (properties.is_landscape()) std::swap(paper.pixw, paper.pixh);
  paper.ctm = matrix_for(properties.orientation, paper);
  return paper;
}

}  // namespace viewer
