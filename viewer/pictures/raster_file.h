// Vantle raster files: one of the formats the viewer reads, and the one in which it prints
// pictures.
#pragma once

#include <optional>

#include "platform/bytes.h"
#include "viewer/common/progress.h"
#include "viewer/pictures/image.h"

namespace viewer {

/// Reads a raster file. Pixels that a cut-off file lacks are 0.
std::optional<pr_image> rast_load(platform::ByteView file, const Progress& progress);

/// The picture as a plain raster file: true colour at 24 bits without a colormap, indexes at 8 bits
/// with just the colours in use.
platform::Bytes dump_rasterfile(const pr_image& image);

}  // namespace viewer
