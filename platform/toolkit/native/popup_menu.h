// Showing a menu and waiting for the user's choice.
#pragma once

#include <FL/Fl_Widget.H>

#include <optional>

#include "platform/toolkit/menu.h"
#include "platform/toolkit/outline.h"

namespace toolkit::native {

/// Opens the menu below `opener`, and calls the chosen entry's handler once the menu is gone.
/// The `marked` entry is set in bold.
void run_menu(Menu menu, const Fl_Widget& opener, std::optional<int> marked = std::nullopt);

/// Adds the entries of the menu that is open over this window, if one is.
void describe_open_menu(const Fl_Window& window, Outline& outline);

}  // namespace toolkit::native
