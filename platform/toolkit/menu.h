// Menus are plain values: build one, hand it to a MenuButton, replace it whenever you like.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/handler.h"

namespace toolkit {

/// An entry without a label is a dividing line.
struct MenuEntry {
  std::string label;
  Action on_choice;
  /// Asked each time the menu is about to be shown. Without it the entry is active.
  std::function<bool()> is_active;
  std::vector<MenuEntry> submenu;
};

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

}  // namespace toolkit
