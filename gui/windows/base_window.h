// The base window's items and where they sit. What they do is attached by those who use them.
#pragma once

#include <array>
#include <functional>

#include "gui/core/form.h"
#include "gui/windows/layout.h"
#include "platform/toolkit/list.h"

namespace gui {

/// One line of the search form. The first has no use for its join, which stays hidden.
struct QueryRowItems {
  QueryRowItems(toolkit::Panel& panel, int index);

  void set_shown(bool shown) { group.set_shown(shown); }
  /// The query gets all the room there is.
  void stretch_to(int right_edge);

  toolkit::Choice andor_setting;
  toolkit::TextField searchtext_field;
  toolkit::MenuButton field_setting;
  toolkit::TextField field_value;
  uilib::Group group;
};

struct BaseWindow {
  BaseWindow();

  /// Shows the login panel in the place of everything else, or the reverse.
  void layout_login(bool shown);
  /// Shows so many query rows.
  void layout(std::size_t rows_shown);
  /// Makes room for panels that have changed, leaving the result list the height it has.
  void fit();
  /// Relabels the two buttons that start and stop a search.
  void set_search_buttons(const char* search_label, const char* browse_label);

  toolkit::Frame frame;

  toolkit::Panel login_panel;
  toolkit::TextField login;
  toolkit::TextField password;
  toolkit::Button login_button;
  toolkit::Button dismiss_button;
  uilib::Group login_fields;
  uilib::Group login_buttons;

  toolkit::Panel control_panel;
  toolkit::MenuButton file_button;
  toolkit::Button props_button;
  toolkit::Button help_button;
  toolkit::Button get_patch_button;
  uilib::Group control_buttons;
  toolkit::Choice dataset_setting;

  toolkit::Panel cpanel;
  toolkit::CheckBoxes collections;

  toolkit::Panel header_panel;
  std::array<QueryRowItems, row_count> rows;

  toolkit::Panel search_panel;
  toolkit::Button clear_search_button;
  toolkit::Button search_button;
  toolkit::MenuButton browse_button;
  toolkit::MenuButton results_button;
  toolkit::MenuButton display_button;
  uilib::Group search_commands;
  uilib::Group result_commands;

  toolkit::Panel results_panel;
  toolkit::List results_list;
  std::function<void(int row, toolkit::EventTime)> on_result_select;
  std::function<void(int row)> on_result_return;

 private:
  void align_rows();
  void follow_frame_size();
};

}  // namespace gui
