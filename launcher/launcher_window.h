// The launcher's row of buttons, and its help popup.
#pragma once

#include <optional>
#include <string>

#include "launcher/edition.h"
#include "platform/toolkit/buttons.h"
#include "platform/toolkit/text_view.h"
#include "uilib/group.h"
#include "uilib/help_window.h"
#include "uilib/spawn.h"

namespace launcher {

struct Installation {
  std::string averinhome;
  std::optional<std::string> pelmarhome;
};

class LauncherWindow {
 public:
  LauncherWindow(const Edition& edition, Installation installation, uilib::Spawner& spawner);

  toolkit::Frame& frame() { return base_; }

  /// Opens the help as soon as the window has its place on the screen.
  void open_with_help();

 private:
  void run_search();
  void run_pelmar();
  void run_qct();
  void display_help();
  void display_about();

  void load_images();
  void lay_out_buttons();
  void load_help();
  std::string library_file(const std::string& name) const;
  std::string mailer_program() const;

  const Edition& edition_;
  const Installation installation_;
  uilib::Spawner& spawner_;

  toolkit::Frame base_;
  toolkit::Panel panel_;
  toolkit::Button search_button_;
  toolkit::Button pelmar_button_;
  toolkit::Button qct_button_;
  toolkit::Button help_button_;
  toolkit::Button about_button_;

  toolkit::Frame help_;
  toolkit::TextView helptext_;
  uilib::HelpWindow about_;
};

}  // namespace launcher
