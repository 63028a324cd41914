// An outline of what a frame shows, for whoever drives the programs without looking at pixels.
//
// When the root window has the property `outline_request` as a program starts, the program keeps
// the property `outline_property` up to date on each of its frames. Nothing can be changed
// through it, and it holds nothing that is not on the screen. The property `outline_probe`, put on
// a frame, is deleted once the program has handled every event that came before.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/geometry.h"

namespace toolkit {

inline constexpr char outline_request[] = "_AVERIN_OUTLINE_WANTED";
inline constexpr char outline_property[] = "_AVERIN_OUTLINE";
inline constexpr char outline_probe[] = "_AVERIN_OUTLINE_PROBE";

enum class Role {
  frame,   ///< Label: the title. Value: how often it rang the bell. Inactive when busy.
  notice,  ///< As a frame.
  left_footer,
  right_footer,
  pushpin,
  button,
  menu_button,  ///< The rectangle is the part that opens the menu.
  menu_entry,   ///< Of the open menu. Owner: the entries that lead to it, each followed by '\n'.
  message,
  text_field,
  stack,
  option,  ///< One button of a choice, or one check box. Owner: the item's label.
  slider,
  gauge,
  list,  ///< Label: the title. Value: all rows, each followed by '\n'.
  row,   ///< Those in view.
  text_view,
  canvas,
};

struct Element {
  Role role = Role::frame;
  std::string label;  ///< All texts are UTF-8.
  std::string value;
  std::string owner;
  std::string help_key;
  Rect rect;  ///< Where to click, within the frame.
  bool active = true;
  bool focused = false;
  bool selected = false;
};

/// The frame comes first. What is hidden is left out.
using Outline = std::vector<Element>;

std::string encode(const Outline& outline);
std::optional<Outline> decode_outline(const std::string& text);

}  // namespace toolkit
