#include "gui/windows/base_window.h"

#include <algorithm>

namespace gui {
namespace {

using namespace layout;
using toolkit::MenuButtonOptions;
using toolkit::Panel;
using uilib::ColumnAlign;

constexpr toolkit::Size design_size{650, 421};
constexpr int row_pitch = toolkit::Item::height + 6;
constexpr int command_gap = 15;
constexpr int result_rows_at_first = 12;
constexpr int fewest_result_rows = 4;
constexpr int login_columns = 26;  // Wide enough for the messages in the footer below.
constexpr int narrowest_query = 100;
constexpr Lengths query_lengths{25, 120};
constexpr Lengths field_value_lengths{18, 40};

std::string numbered(const char* name, int index) {
  return index == 0 ? name : name + std::to_string(index);
}

toolkit::TextFieldOptions shown_only(toolkit::TextFieldOptions options) {
  options.read_only = true;
  return options;
}

toolkit::TextFieldOptions secret(toolkit::TextFieldOptions options) {
  options.secret = true;
  return options;
}

MenuButtonOptions with_default(MenuButtonOptions options) {
  options.click_chooses_default = true;
  return options;
}

}  // namespace

QueryRowItems::QueryRowItems(Panel& panel, int index)
    : andor_setting(panel, stack("", {"And", "Or", "Not"}, numbered("andor_setting", index))),
      searchtext_field(panel, field(index == 0 ? "Search      for:" : "for:", query_lengths,
                                    numbered("searchtext_field", index))),
      field_setting(panel, labelled<MenuButtonOptions>("in:", numbered("field_setting", index))),
      field_value(panel,
                  shown_only(field("", field_value_lengths, numbered("field_value", index)))),
      group(row({&andor_setting, &searchtext_field, &field_setting, &field_value}, gap)) {
  field_value.set_value_width(field_value_lengths.shown *
                              (toolkit::character_width(toolkit::Typeface::fixed) + 1));
  if (index == 0) {
    andor_setting.set_shown(false);
    group.group_set_members({&searchtext_field, &field_setting, &field_value});
  }
  group.group_layout();
  group.move_to({margin, index * row_pitch});
}

void QueryRowItems::stretch_to(int right_edge) {
  const int width = searchtext_field.rect().right() - searchtext_field.value_position().x;
  searchtext_field.set_value_width(
      std::max(width + right_edge - group.rect().right(), narrowest_query));
  group.group_layout();
}

BaseWindow::BaseWindow()
    : frame({.title = program_label, .size = design_size}),

      login_panel(frame, {.border = true, .shown = false}),
      login(login_panel, field("Login:", {login_columns, 12})),
      password(login_panel, secret(field("Password:", {login_columns, 10}))),
      login_button(login_panel, button("Login")),
      dismiss_button(login_panel, button("Dismiss")),
      login_fields(column({&login, &password}, ColumnAlign::values, 8, {&login_panel})),
      login_buttons(column({&login_button, &dismiss_button}, ColumnAlign::centres, 8,
                           uilib::right_of(login_fields, 2 * gap))),

      control_panel(frame, {.help_key = help("control_panel")}),
      file_button(control_panel, labelled<MenuButtonOptions>("File", "file_button")),
      props_button(control_panel, button("Properties...", "props_button")),
      help_button(control_panel, button("Help...", "help_button")),
      get_patch_button(control_panel, button("Get Patch...")),
      control_buttons(row({&file_button, &props_button, &help_button, &get_patch_button}, gap,
                          {&control_panel})),
      dataset_setting(control_panel, choice("Dataset:", {}, "dataset_setting")),

      cpanel(frame, {.help_key = help("cpanel")}),
      collections(cpanel, {.label = platform::translate("Collections to search:"),
                           .position = {margin, 0},
                           .help_key = help("collections"),
                           .columns = 2,
                           .label_above = true}),

      header_panel(frame, {.border = true, .help_key = help("header_panel")}),
      rows{{{header_panel, 0}, {header_panel, 1}, {header_panel, 2}, {header_panel, 3}}},

      search_panel(frame, {.help_key = help("search_panel")}),
      clear_search_button(search_panel, button("Clear search", "clear_search_button")),
      search_button(search_panel, button("Search", "search_button")),
      browse_button(search_panel,
                    with_default(labelled<MenuButtonOptions>("Browse", "browse_button"))),
      results_button(search_panel, labelled<MenuButtonOptions>("Sort", "results_button")),
      display_button(search_panel,
                     with_default(labelled<MenuButtonOptions>("Display", "display_button"))),
      search_commands(row({&clear_search_button, &search_button, &browse_button}, command_gap,
                          {&search_panel})),
      result_commands(row({&results_button, &display_button}, command_gap)),

      results_panel(frame, {.fills = true}),
      results_list(results_panel,
                   {.title = platform::translate("Document   Collection   Synopsis"),
                    .position = {margin, 0},
                    .help_key = help("results_list"),
                    .width = design_size.width - 2 * margin,
                    .rows_shown = result_rows_at_first,
                    .typeface = toolkit::Typeface::fixed,
                    .on_select = [this](int row, auto time) { on_result_select(row, time); },
                    .on_return = [this](int row) { on_result_return(row); }}) {
  login_panel.set_default_button(login_button);
  login_panel.fit();
  dataset_setting.move_to({margin, Panel::row_y(1)});
  align_rows();
  search_panel.set_default_button(search_button);
  search_panel.fit_height();
  results_panel.fit();
  frame.on_resize = [this] { follow_frame_size(); };
}

void BaseWindow::layout_login(bool shown) {
  login_panel.set_shown(shown);
  for (Panel* panel : {&control_panel, &cpanel, &header_panel, &search_panel, &results_panel}) {
    panel->set_shown(!shown);
  }
  if (shown) {
    // The search form's least size would leave empty room below the panel.
    frame.set_minimum_size({1, 1});
    frame.fit();
    frame.set_minimum_size(frame.rect().size());
  }
  fit();
}

void BaseWindow::layout(std::size_t rows_shown) {
  for (std::size_t index = 1; index < rows.size(); ++index) {
    rows[index].set_shown(index < rows_shown);
  }
  fit();
}

void BaseWindow::fit() {
  if (login_panel.is_shown()) return;
  toolkit::Size needed{design_size.width,
                       frame.bottom_margin() + search_panel.wanted_size().height};
  control_panel.fit();
  cpanel.fit();
  header_panel.fit_height();  // Its rows follow the frame's width.
  for (const Panel* panel : {&control_panel, &cpanel, &header_panel}) {
    needed.width = std::max(needed.width, panel->wanted_size().width);
    needed.height += panel->wanted_size().height;
  }
  needed.height += results_panel.wanted_size().height;
  const int spare_rows = results_list.rows_shown() - fewest_result_rows;
  frame.set_minimum_size({needed.width, needed.height - spare_rows * results_list.row_height()});
  frame.set_size({std::max(needed.width, frame.rect().width), needed.height});
  follow_frame_size();
}

void BaseWindow::set_search_buttons(const char* search_label, const char* browse_label) {
  search_button.set_label(platform::translate(search_label));
  browse_button.set_label(platform::translate(browse_label));
  search_commands.group_layout();
}

void BaseWindow::align_rows() {
  const auto text_x = [](const QueryRowItems& items) {
    return items.searchtext_field.value_position().x;
  };
  const int rightmost = text_x(*std::ranges::max_element(rows, {}, text_x));
  for (auto& items : rows) items.group.set_x(items.group.rect().x + rightmost - text_x(items));
}

void BaseWindow::follow_frame_size() {
  if (!results_panel.is_shown()) return;
  const auto room = results_panel.rect();
  const int row_height = results_list.row_height();
  const int without_rows = results_list.rect().bottom() - results_list.rows_shown() * row_height;
  results_list.set_rows_shown(std::max((room.height - without_rows - margin) / row_height, 1));
  results_list.set_width(room.width - 2 * margin);
  results_panel.fit_height();
  for (auto& items : rows) items.stretch_to(room.width - margin);
  result_commands.move_to({room.width - margin - result_commands.rect().width, margin});
}

}  // namespace gui
