// From a file of any supported format to a picture.
#pragma once

#include <optional>
#include <string>

#include "viewer/common/progress.h"
#include "viewer/pictures/image.h"

namespace viewer {

struct LoadedPicture {
  pr_image image;      ///< The first page.
  int tiff_pages = 0;  ///< 0 for the other formats.
};

/// The contents of the file, or of its compressed form when the name ends in ".Z" or only the name
/// with ".Z" added exists.
std::optional<std::string> openfile(const std::string& path, const Progress& progress);

/// Tries the readers in turn. After a failure the last message tells why.
std::optional<LoadedPicture> read_picture(const std::string& path, const Progress& progress);

}  // namespace viewer
