/*
 * Places a popup in three steps: popup_position picks a point from the base's rectangle,
 * position_on_screen pulls it back from the screen's edges, and wk_force_popup_on_screen moves the
 * frame there. The first two only compute, with the screen size as an argument. wk_center_items
 * stands apart and lines up items in a panel.
 */
#include "uilib/popups.h"

#include "platform/toolkit/application.h"

namespace uilib {

using toolkit::Point;
using toolkit::Rect;
using toolkit::Size;

Point popup_position(Rect base, Size popup, Placement placement, Size screen) {
  const Point right{base.right(), base.y};
  const Point left{base.x - popup.width, base.y};
  const Point above{base.x, base.y - popup.height};
  const Point below{base.x, base.bottom()};
  switch (placement) {
    case WK_PLACE_RIGHT:
      return right;
    case WK_PLACE_LEFT:
      return left;
    case WK_PLACE_ABOVE:
      return above;
    case WK_PLACE_BELOW:
      return below;
    case WK_PLACE_BESIDE:
      // Compares the room on either side of the base; a tie goes left here, and below in the next
      // case.
      return base.x >= screen.width - base.right() ? left : right;
    case WK_PLACE_OVER_UNDER:
      return base.y <= screen.height - base.bottom() ? below : above;
    case WK_PLACE_CENTRE:
      break;
  }
  // A popup larger than its base starts at the base's edge instead of before it.
  return base.origin() + Point{std::max(base.width - popup.width, 0) / 2,
                               std::max(base.height - popup.height, 0) / 2};
}

Point position_on_screen(Rect popup, Size screen) {
  const auto within = [](int start, int length, int room) {
    // The far edge is tested first, so the result can be negative: a length of 1200 from 0 in a
    // room of 1152 starts at -48.
    return start + length > room ? room - length : std::max(start, 0);
  };
  return {within(popup.x, popup.width, screen.width), within(popup.y, popup.height, screen.height)};
}

Rect wk_position_popup(const toolkit::Frame& base, toolkit::Frame& popup, Placement placement) {
  return wk_position_popup_rect(base.rect(), popup, placement);
}

Rect wk_position_popup_rect(Rect base, toolkit::Frame& popup, Placement placement) {
  Point position = popup_position(base, popup.rect().size(), placement, wk_get_screen_size());
  wk_force_popup_on_screen(position, popup);
  return base;
}

void show_centred(const toolkit::Frame& base, toolkit::Frame& popup) {
  if (!popup.is_shown()) wk_position_popup(base, popup, WK_PLACE_CENTRE);
  popup.show();
}

bool wk_force_popup_on_screen(Point& position, toolkit::Frame& popup) {
  // Keeps the position asked for, because the caller's position is overwritten with the one used.
  const Rect wanted{position.x, position.y, popup.rect().width, popup.rect().height};
  position = position_on_screen(wanted, wk_get_screen_size());
  popup.move_to(position);
  return position != wanted.origin();
}

Size wk_get_screen_size() { return toolkit::screen_size(); }

int wk_center_items(const toolkit::Shape& panel, int row,
                    const std::vector<toolkit::Placeable*>& items) {
  constexpr int gap = toolkit::Panel::item_gap;
  if (items.empty()) return 0;
  // There is one gap fewer than items: widths of 100 and 80 with a gap of 10 give -10 + 110 + 90 =
  // 190.
  int width = -gap;
  for (const auto* item : items) width += item->rect().width + gap;
  const int first_x = std::max((panel.rect().width - width) / 2, 0);
  Point next{first_x, row < 0 ? items.front()->rect().y : toolkit::Panel::row_y(row)};
  for (auto* item : items) {
    item->move_to(next);
    next.x = item->rect().right() + gap;
  }
  return first_x;
}

}  // namespace uilib
