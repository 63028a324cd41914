// Fitting a picture to the colours that a screen has.
#pragma once

#include <optional>

#include "viewer/common/progress.h"
#include "viewer/pictures/image.h"

namespace viewer {

struct ScreenFormat {
  int depth = 0;
  bool grey = false;
};

/// The picture as that screen shows it: one bit for a screen of 1 bit, indexes for one of 4 or 8,
/// true colour for one of 24. Other depths are refused with a message.
std::optional<pr_image> gen_image(pr_image image, ScreenFormat screen, const Progress& progress);

/// Renumbers an indexed picture so that its colormap holds each colour once, in order of first use.
pr_image compress(pr_image image);

/// Replaces each colour of the colormap by its grey level.
pr_image gray(pr_image image);

/// Indexes to black and white, by error diffusion.
pr_image dither8to1(const pr_image& source);

/// True colour to indexes: exact up to 256 colours, else diffused over a fixed colour cube.
pr_image dither24to8(const pr_image& source);

pr_image expand1to8(const pr_image& source);

pr_image expand8to24(const pr_image& source);

}  // namespace viewer
