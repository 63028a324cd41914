/*
 * Copies the current document's file to a place chosen in a file chooser. The chooser calls
 * `save_to_file` with the directory and name, and the result tells it whether to close or to stay
 * up for another choice.
 */
#include "viewer/commands/save.h"

#include <unistd.h>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/toolkit/notice.h"
#include "viewer/common/operands.h"

namespace viewer {

using platform::translate;
using uilib::ChooserResult;

SaveCommand::SaveCommand(tessel_base_objects& window, const DocumentDisplay& display)
    : window_(window),
      display_(display),
      chooser_(window.base, program_title),
      home_(platform::environment("HOME").value_or("/tmp")) {}

void SaveCommand::open() {
  chooser_.dfm_activate({.directory = home_,
                         .action = uilib::ChooserAction::save,
                         .notify = [this](const auto& directory, const auto& name) {
                           return save_to_file(directory, name);
                         }});
}

ChooserResult SaveCommand::save_to_file(const std::string& directory, const std::string& name) {
  // Set before anything can fail, so the next `open` starts here even after a refusal to
  // overwrite.
  home_ = directory;
  const auto target = directory + "/" + name;
  if (::access(target.c_str(), F_OK) == 0 && !may_overwrite(target))
    return ChooserResult::keep_open;
  // Begins after the question about overwriting, so the window is not busy while the user answers.
  const Busy busy(window_);
  return copy_file(display_.docInfo().path, target) ? ChooserResult::taken
                                                    : ChooserResult::keep_open;
}

bool SaveCommand::may_overwrite(const std::string& target) {
  // The result is the index of the pressed button: 0 is "Overwrite", and any other answer keeps
  // the file.
  return toolkit::show_notice(window_.base,
                              {target, translate("exists!"), translate("Overwrite the file?")},
                              {translate("Overwrite"), translate("Abort")}) == 0;
}

bool copy_file(const std::string& from, const std::string& to) {
  return platform::run_command({.arguments = {"cp", as_operand(from), as_operand(to)},
                                .output = platform::null_device,
                                .error = platform::null_device})
      .succeeded();
}

}  // namespace viewer
