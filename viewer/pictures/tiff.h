// The reader of TIFF files, the only pictures that have pages. libtiff does the decoding.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "viewer/pictures/image.h"

struct tiff;

namespace viewer {

class TiffFile {
 public:
  static std::optional<TiffFile> open(const std::string& path);

  int page_count();

  /// Reads one page, counted from 1. Why it is refused shows only in the debug output.
  std::optional<pr_image> tiff_load_one(int page);

 private:
  explicit TiffFile(tiff* handle);

  std::unique_ptr<tiff, void (*)(tiff*)> handle_;
};

}  // namespace viewer
