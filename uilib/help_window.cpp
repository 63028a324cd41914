/*
 * Keeps one window per HelpWindow, makes it on demand and does only the work that a changed title
 * or file calls for.
 */
#include "uilib/help_window.h"

#include "platform/environment.h"
#include "platform/translate.h"
#include "uilib/footer.h"

namespace uilib {

void set_help_path(const std::string& installation) {
  // Whatever HELPPATH held before is replaced.
  const auto desktop = platform::environment("BREVANTHOME").value_or("/usr/brevant");
  ::setenv("HELPPATH", (desktop + "/lib/help:" + installation + "/lib").c_str(), true);
}

HelpWindow::Window::Window(toolkit::Frame& base)
    : frame(base, {.size = {550, 250}, .pinned = true}),
      view(frame, {.access = toolkit::TextAccess::inert}) {}

void HelpWindow::help_text(const std::string& label, const std::string& file, Placement placement) {
  if (label != shown_label_ || file != shown_file_) {
    if (!window_) window_ = std::make_unique<Window>(base_);
    window_->frame.set_title(label);
    if (file != shown_file_) window_->view.load_file(file);
    if (!window_->frame.is_shown()) wk_position_popup(base_, window_->frame, placement);
    shown_label_ = label;
    shown_file_ = file;
  }
  // Still null only if the first call passes two empty strings, which equal the initial shown
  // ones.
  if (!window_) {
    flash(base_, platform::translate("Helpframe doesn't exist!"));
    return;
  }
  window_->frame.set_pinned(true);
  window_->frame.show();
}

}  // namespace uilib
