// One-bit pictures: icons, button images and the glyphs of list rows.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/geometry.h"

namespace toolkit {

class Bitmap {
 public:
  Bitmap() = default;

  /// One text per row, with '#' for ink.
  static Bitmap from_art(std::initializer_list<std::string_view> rows);
  /// A plain PBM picture ("P1").
  static std::optional<Bitmap> parse(std::string_view text);
  /// Empty when the file is missing or is no plain PBM picture.
  static Bitmap load(const std::string& path);

  bool empty() const { return ink_.empty(); }
  Size size() const { return size_; }
  /// False outside the picture.
  bool has_ink(int x, int y) const;

  /// The ink together with all that it encloses: the usual mask of an icon.
  Bitmap silhouette() const;

 private:
  explicit Bitmap(Size size, bool ink = false);

  Size size_;
  std::vector<bool> ink_;
};

}  // namespace toolkit
