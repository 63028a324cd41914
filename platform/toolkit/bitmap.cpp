/*
 * Builds one-bit pictures from text art or plain PBM and derives icon masks from them. Pixels lie
 * row by row in one vector, so (x, y) is at y * width + x, and has_ink is the lookup that checks
 * the bounds.
 */
#include "platform/toolkit/bitmap.h"

#include <sstream>

#include "platform/files.h"

namespace toolkit {
namespace {

// Drops each '#' and the rest of its line but keeps the newline, so the values on either side stay
// apart.
std::string without_comments(std::string_view text) {
  std::string kept;
  bool in_comment = false;
  for (const char c : text) {
    in_comment = c == '#' || (in_comment && c != '\n');
    if (!in_comment) kept += c;
  }
  return kept;
}

}  // namespace

Bitmap::Bitmap(Size size, bool ink) : size_(size), ink_(size.width * size.height, ink) {}

// The longest row sets the width, and shorter rows are left without ink on the right.
Bitmap Bitmap::from_art(std::initializer_list<std::string_view> rows) {
  std::size_t width = 0;
  for (const auto row : rows) width = std::max(width, row.size());
  Bitmap picture({static_cast<int>(width), static_cast<int>(rows.size())});
  std::size_t row_start = 0;
  for (const auto row : rows) {
    for (std::size_t x = 0; x < row.size(); ++x) picture.ink_[row_start + x] = row[x] == '#';
    row_start += width;
  }
  return picture;
}

// Both sides must lie between 1 and 4096, checked before any pixel is allocated. Too few digits,
// or any other character among them, gives nothing.
std::optional<Bitmap> Bitmap::parse(std::string_view text) {
  constexpr int largest_side = 4096;
  std::istringstream in(without_comments(text));
  std::string magic;
  Size size;
  in >> magic >> size.width >> size.height;
  const auto is_side = [](int side) { return side > 0 && side <= largest_side; };
  if (!in || magic != "P1" || !is_side(size.width) || !is_side(size.height)) return std::nullopt;

  Bitmap picture(size);
  for (auto&& ink : picture.ink_) {
    // Reading single characters skips white space yet needs none, so "101" is three pixels.
    char digit = '\0';
    if (!(in >> digit) || (digit != '0' && digit != '1')) return std::nullopt;
    ink = digit == '1';
  }
  return picture;
}

Bitmap Bitmap::load(const std::string& path) {
  return parse(platform::read_file(path).value_or("")).value_or(Bitmap());
}

bool Bitmap::has_ink(int x, int y) const {
  return x >= 0 && y >= 0 && x < size_.width && y < size_.height && ink_[y * size_.width + x];
}

// Starts fully inked and clears what can be reached from the edges without crossing ink. A closed
// 3 by 3 ring thus keeps its centre. Steps go in four directions, so a diagonal line of ink holds
// too.
Bitmap Bitmap::silhouette() const {
  Bitmap covered(size_, true);
  std::vector<Point> outside;
  for (int x = 0; x < size_.width; ++x)
    outside.insert(outside.end(), {{x, 0}, {x, size_.height - 1}});
  for (int y = 0; y < size_.height; ++y)
    outside.insert(outside.end(), {{0, y}, {size_.width - 1, y}});
  while (!outside.empty()) {
    const auto [x, y] = outside.back();
    outside.pop_back();
    // `covered` has no ink outside the picture or where it was already cleared, so this one test
    // stops the fill at the border and keeps it from going round forever.
    if (has_ink(x, y) || !covered.has_ink(x, y)) continue;
    covered.ink_[y * size_.width + x] = false;
    outside.insert(outside.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
  }
  return covered;
}

}  // namespace toolkit
