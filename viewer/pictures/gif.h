// The reader of GIF files of the 1987 version.
#pragma once

#include <optional>
#include <string>

#include "platform/bytes.h"
#include "viewer/common/progress.h"
#include "viewer/pictures/image.h"

namespace viewer {

/// Reads the file's first image. Where its data ends early or goes wrong, the remaining pixels are
/// 0. The name is for messages.
std::optional<pr_image> gif_load(platform::ByteView file, const std::string& name,
                                 const Progress& progress);

}  // namespace viewer
