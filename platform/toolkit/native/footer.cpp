/*
 * Draws and describes the strip at the foot of a frame window: a left message, a right message
 * and, in a popup, a pushpin whose picture and colour follow `pinned`. The pushpin is a Pad whose
 * callbacks lead back here, so a press flips `pinned` and redraws; FrameWindow reads that flag to
 * decide whether a popup stays up after a button.
 */
#include "platform/toolkit/native/footer.h"

#include "platform/toolkit/encoding.h"

namespace toolkit::native {
namespace {

const Bitmap& pin_picture(bool pinned) {
  // clang-format off
  static const auto upright = Bitmap::from_art({
      "...#######...",
      "....#####....",
      "....#####....",
      "....#####....",
      "....#####....",
      "...#######...",
      "..#########..",
      "..#########..",
      "......#......",
      "......#......",
      "......#......",
      "......#......"});
  static const auto lying = Bitmap::from_art({
      ".....##.......",
      ".....###.....#",
      ".....#.#######",
      ".....#.......#",
      "######.......#",
      ".....#.......#",
      ".....#.#######",
      ".....###.....#",
      ".....##......."});
  // clang-format on
  return pinned ? upright : lying;
}

// A footer is one line, whatever it is given.
std::string one_line(const std::string& text) {
  auto line = to_display(text);
  std::ranges::replace(line, '\n', ' ');
  return line;
}

}  // namespace

Footer::Footer(bool has_pushpin) {
  add(pushpin_);
  if (!has_pushpin) pushpin_.hide();
  pushpin_.clear_visible_focus();
  pushpin_.paint = [this] { draw_pushpin(); };
  pushpin_.on_press = [this] {
    pinned = !pinned;
    redraw();
  };
}

void Footer::resize(int x, int y, int width, int new_height) {
  View::resize(x, y, width, new_height);
  // `height` is the constant 24 here, not the parameter, so the pad is 24 wide and 23 high and
  // starts one row down, clear of the line that draw() puts along the top.
  place(pushpin_, {x + width - height - text_padding, y + 1, height, new_height - 1});
}

void Footer::describe(Outline& outline) const {
  outline.emplace_back(element(Role::left_footer, *this)).value = to_display(left);
  outline.emplace_back(element(Role::right_footer, *this)).value = to_display(right);
  if (pushpin_.visible()) outline.emplace_back(element(Role::pushpin, pushpin_)).selected = pinned;
}

void Footer::draw() {
  fill(rect_of(*this), color::footer);
  fill({x(), y(), w(), 1}, color::line);
  Rect room = inset(rect_of(*this), Panel::item_gap, 0);
  if (pushpin_.visible()) room.width -= pushpin_.w();
  draw_text(one_line(right), room, color::quiet_text, FL_ALIGN_RIGHT);
  // The right message has priority: its width is taken off before the left one is drawn. In a room
  // of 300, a right text of 80 leaves 220 less the gap.
  if (!right.empty()) room.width -= text_width(one_line(right)) + Panel::item_gap;
  draw_text(one_line(left), room, color::text);
  draw_child(pushpin_);
}

void Footer::draw_pushpin() const {
  fill(rect_of(pushpin_), color::footer);
  draw_bitmap(pin_picture(pinned), rect_of(pushpin_), pinned ? color::accent : color::quiet_text,
              color::footer);
}

}  // namespace toolkit::native
