// The viewer's main window: a control panel, and below it the text view or one of the canvases.
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/buttons.h"
#include "platform/toolkit/fields.h"
#include "platform/toolkit/text_view.h"
#include "uilib/group.h"
#include "viewer/common/progress.h"

namespace viewer {

inline constexpr const char* program_title = "Tessel V3.0.5";

struct tessel_base_objects {
  tessel_base_objects();

  /// Each puts a translated text in the left footer at once; the second rings the bell too.
  Progress messages();
  Progress complaints();
  void clear_message();

  /// Shows a notice over the window and waits until it is dismissed.
  void notice(const std::vector<std::string>& lines);

  /// Of this window and all its popups.
  void set_busy(bool busy);

  void set_next_prev_buttons(int has_next, int has_previous);
  void disable_paging();
  /// Says which page is shown, and offers the ways to the others.
  void show_page_number(int page, int pages);

  /// Hiding the text view keeps its size, which the window takes again when it comes back.
  void show_text(bool shown);
  /// No larger than the screen, nor too small for the controls.
  void resize(toolkit::Size size);

  toolkit::Frame base;
  toolkit::Panel control_panel1;
  toolkit::MenuButton tview_file_button;
  uilib::Group tview_group1;
  toolkit::Button tview_prev_file_button;
  toolkit::Button tview_next_file_button;
  uilib::Group tview_group3;
  toolkit::Button prevpage_button;
  toolkit::Button nextpage_button;
  uilib::Group tview_group5;
  toolkit::TextField collection_field;
  toolkit::TextField document_field;
  uilib::Group tview_group2;
  toolkit::TextField gotopage_field;
  toolkit::TextField size_field;
  uilib::Group tview_group4;
  uilib::Group tview_all_group;
  toolkit::TextView text;

 private:
  void widen_names();
};

/// Keeps the viewer's windows busy for as long as it lives.
class Busy {
 public:
  explicit Busy(tessel_base_objects& window) : window_(window), was_busy_(window.base.is_busy()) {
    window_.set_busy(true);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  ~Busy() { window_.set_busy(was_busy_); }

 private:
  tessel_base_objects& window_;
  bool was_busy_;
};

}  // namespace viewer
