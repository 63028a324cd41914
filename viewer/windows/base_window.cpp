/*
 * Builds the main window and keeps its controls, footers and size in step with what is shown. The
 * constructor places the groups relative to one another, widens the name fields and only then fits
 * the panel and the frame, because the fitted panel gives the smallest window size. Afterwards the
 * views report their state through small methods, such as show_page_number and
 * set_next_prev_buttons, and ask for a size with resize.
 */
#include "viewer/windows/base_window.h"

#include "platform/toolkit/notice.h"
#include "uilib/footer.h"
#include "viewer/windows/icon.h"
#include "viewer/windows/layout.h"

namespace viewer {
namespace {

using namespace layout;
using toolkit::ButtonOptions;
using uilib::ColumnAlign;

// The width is also the room that widen_names shares out among the controls.
constexpr toolkit::Size text_size{694, 276};
constexpr int least_document_height = 60;

// Takes a copy and returns it, so that it can wrap a call of field in the initialiser list.
toolkit::TextFieldOptions read_only(toolkit::TextFieldOptions options) {
  options.read_only = true;
  return options;
}

}  // namespace

// Members are initialised in the order of their declaration, and several groups are placed beside
// or below an earlier one. Reordering the declarations would use a group before it exists.
tessel_base_objects::tessel_base_objects()
    : base({.title = program_title}),
      control_panel1(base, {.help_key = help("control_panel1")}),
      tview_file_button(control_panel1,
                        labelled<toolkit::MenuButtonOptions>("File", "tview_file_button")),
      tview_group1({.members = {&tview_file_button}, .position = first_item}),
      tview_prev_file_button(control_panel1,
                             labelled<ButtonOptions>("Previous file", "tview_prev_file_button")),
      tview_next_file_button(control_panel1,
                             labelled<ButtonOptions>("Next file", "tview_next_file_button")),
      tview_group3(
          row({&tview_prev_file_button, &tview_next_file_button}, 10, right_of(tview_group1, 20))),
      prevpage_button(control_panel1, labelled<ButtonOptions>("Previous page", "prevpage_button")),
      nextpage_button(control_panel1, labelled<ButtonOptions>("Next page", "nextpage_button")),
      tview_group5(row({&prevpage_button, &nextpage_button}, 10, right_of(tview_group3, 20))),
      collection_field(control_panel1,
                       read_only(field("Collection:", "collection_field", {30, 40}))),
      document_field(control_panel1, read_only(field("Document:", "document_field", {30, 80}))),
      tview_group2(column({&collection_field, &document_field}, ColumnAlign::values, 6,
                          uilib::below(tview_group1, 8))),
      gotopage_field(control_panel1, field("Goto page:", "gotopage_field", {10, 10})),
      size_field(control_panel1, read_only(field("Size (bytes):", "size_field", {11, 15}))),
      tview_group4(column({&gotopage_field, &size_field}, ColumnAlign::values, 6,
                          right_of(tview_group2, 20))),
      tview_all_group(
          {.members = {&tview_group1, &tview_group3, &tview_group5, &tview_group2, &tview_group4}}),
      text(
          base,
          {.access = toolkit::TextAccess::read_only, .size = text_size, .help_key = help("text")}) {
  base.set_icon(viewer_icon());
  // Changes the width of the controls, so it must come before the panel is fitted.
  widen_names();
  control_panel1.fit();
  base.fit();
  // With a panel 120 high and a bottom margin of 20, the window cannot get lower than 200, which
  // leaves 60 for the document.
  const auto controls = control_panel1.wanted_size();
  base.set_minimum_size(
      {controls.width, controls.height + least_document_height + base.bottom_margin()});
  disable_paging();
}

// Document names are often long paths, so they get the width that the other controls leave.
void tessel_base_objects::widen_names() {
  // The width from the start of the value to the field's right edge, without the label.
  const auto value_width = [](const toolkit::TextField& field) {
    return field.rect().right() - field.value_position().x;
  };
  gotopage_field.set_value_width(value_width(size_field));
  // If the last group ended at 600 and the gap were 10, 84 would be left for the names. A negative
  // rest counts as 0, so the names never get narrower.
  const int spare = text_size.width - toolkit::Panel::item_gap - tview_group4.rect().right();
  const int width = value_width(document_field) + std::max(spare, 0);
  collection_field.set_value_width(width);
  document_field.set_value_width(width);
  tview_group2.group_layout();
}

// The returned object refers to this window and must not outlive it.
Progress tessel_base_objects::messages() {
  return {[this](const std::string& message) { uilib::msg(base, message); }};
}

Progress tessel_base_objects::complaints() {
  return {[this](const std::string& message) { uilib::flash(base, message); }};
}

void tessel_base_objects::clear_message() { base.set_left_footer(""); }

void tessel_base_objects::notice(const std::vector<std::string>& lines) {
  // The first document is loaded before the window is up, and its notice is about what is in it.
  if (!base.is_shown()) base.show();
  toolkit::show_notice(base, lines, {platform::translate("Ok")});
}

// Busy passes the former state back here, so an inner guard that ends leaves the windows busy for
// the outer one.
void tessel_base_objects::set_busy(bool busy) {
  base.set_busy(busy);
  for (auto* popup : base.popups()) popup->set_busy(busy);
}

// A negative number hides both buttons, 0 makes its button inactive and a positive one makes it
// active. For example, 1 and 0 show both, with only the next file on offer.
void tessel_base_objects::set_next_prev_buttons(int has_next, int has_previous) {
  tview_group3.set_shown(has_next >= 0 && has_previous >= 0);
  tview_next_file_button.set_active(has_next != 0);
  tview_prev_file_button.set_active(has_previous != 0);
}

void tessel_base_objects::disable_paging() {
  tview_group5.set_active(false);
  gotopage_field.set_active(false);
  base.set_right_footer("");
}

// On page 1 of 5 only the next button is active. With 0 of 0, as after a failed TIFF page, neither
// is.
void tessel_base_objects::show_page_number(int page, int pages) {
  prevpage_button.set_active(page > 1);
  nextpage_button.set_active(page < pages);
  gotopage_field.set_active(true);
  base.set_right_footer(platform::formatted(platform::translate("Page %d of %d"), page, pages));
}

void tessel_base_objects::show_text(bool shown) {
  // Without this, a repeated call with true would fit the window again and lose its present size.
  if (shown == text.is_shown()) return;
  if (!shown) {
    const auto size = text.rect().size();
    // Fixes the present size before hiding, so that the fit on the way back goes by it.
    text.set_width(size.width);
    text.set_height(size.height);
  }
  text.set_shown(shown);
  if (shown) base.fit();
}

void tessel_base_objects::resize(toolkit::Size size) {
  const auto screen = toolkit::screen_size();
  // The lower bound is applied last: on a screen 1000 wide with controls of 500, a width of 1200
  // becomes 1000 and one of 300 becomes 500. Controls wider than the screen win.
  base.set_size({std::max(std::min(size.width, screen.width), control_panel1.wanted_size().width),
                 std::min(size.height, screen.height)});
}

}  // namespace viewer
