// Placing popups next to their base frame, and rows of items in a panel.
#pragma once

#include <vector>

#include "platform/toolkit/panel.h"

namespace uilib {

enum Placement {
  WK_PLACE_RIGHT,
  WK_PLACE_LEFT,
  WK_PLACE_ABOVE,
  WK_PLACE_BELOW,
  WK_PLACE_BESIDE,      ///< Left or right, wherever there is more room.
  WK_PLACE_OVER_UNDER,  ///< Above or below, likewise.
  WK_PLACE_CENTRE,
};

/// Where a popup goes, if the screen has no edges.
toolkit::Point popup_position(toolkit::Rect base, toolkit::Size popup, Placement placement,
                              toolkit::Size screen);
/// The nearest position at which the popup is on the screen. If it is too large for that, its
/// right or bottom edge is.
toolkit::Point position_on_screen(toolkit::Rect popup, toolkit::Size screen);

/// Each moves the popup, keeping it on the screen, and returns the base's rectangle.
toolkit::Rect wk_position_popup(const toolkit::Frame& base, toolkit::Frame& popup,
                                Placement placement);
toolkit::Rect wk_position_popup_rect(toolkit::Rect base, toolkit::Frame& popup,
                                     Placement placement);

/// Shows a popup in the middle of its base frame. One that is on the screen keeps its place.
void show_centred(const toolkit::Frame& base, toolkit::Frame& popup);

/// Moves the popup to `position`, or as near as the screen allows. True when that had to change.
bool wk_force_popup_on_screen(toolkit::Point& position, toolkit::Frame& popup);

toolkit::Size wk_get_screen_size();

/// Puts the items side by side in the middle of a row of the panel; a negative row is the one the
/// first item is in. Returns the first item's x.
int wk_center_items(const toolkit::Shape& panel, int row,
                    const std::vector<toolkit::Placeable*>& items);

}  // namespace uilib
