// The window in which a program shows its help and about files, and where spot help is sought.
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/text_view.h"
#include "uilib/popups.h"

namespace uilib {

/// Sets HELPPATH to the desktop's help directory and the "lib" of an installation.
void set_help_path(const std::string& installation);

/// One to a program. The window is made when it is first needed.
class HelpWindow {
 public:
  explicit HelpWindow(toolkit::Frame& base) : base_(base) {}

  /// Shows the file under the title `label`. A file that is already shown is not read again, and
  /// a window that is already on the screen keeps its place.
  void help_text(const std::string& label, const std::string& file, Placement placement);

 private:
  struct Window {
    explicit Window(toolkit::Frame& base);

    toolkit::Frame frame;
    toolkit::TextView view;
  };

  toolkit::Frame& base_;
  std::unique_ptr<Window> window_;
  std::string shown_label_;
  std::string shown_file_;
};

}  // namespace uilib
