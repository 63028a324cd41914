/*
 * Speaks to the user through the one base window and repairs the server connection when asked. The
 * file chooser calls back into the context, which keeps the directory of the last accepted file
 * for the next opening.
 */
#include "gui/context.h"

#include <filesystem>

#include "platform/environment.h"
#include "platform/toolkit/notice.h"
#include "uilib/footer.h"

namespace gui {

using platform::translate;

// `Dfm_` is built on `window.frame`, so `window` must stay declared before it.
Context::Context(Connection& server, DebugLog& log)
    : connection(server),
      debug(log),
      Dfm_(window.frame, program_label),
      home_(platform::environment("HOME").value_or("/tmp")) {}

void Context::msg(const std::string& text) { uilib::msg(window.frame, text); }

void Context::flash(const std::string& text) { uilib::flash(window.frame, text); }

void Context::Notice(const std::vector<std::string>& lines) {
  toolkit::show_notice(window.frame, lines, {translate("Ok")});
}

bool Context::may_overwrite(const std::string& path, const char* refusal) {
  std::error_code absent;
  // The link itself is examined, not its target, so a dangling link also leads to the question.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, absent))) return true;
  // Only the first button, number 0, gives leave to overwrite.
  return toolkit::show_notice(window.frame,
                              {path, translate("exists!"), "", translate("Overwrite the file?")},
                              {translate("Overwrite"), translate(refusal)}) == 0;
}

void Context::choose_file(uilib::ChooserAction action,
                          std::function<bool(const std::string& path)> use) {
  // The directory is remembered only once `use` has accepted the file; after a refusal the chooser
  // stays open and `home_` is unchanged.
  const auto notify = [this, use](const std::string& directory, const std::string& name) {
    if (!use(std::filesystem::path(directory) / name)) return uilib::ChooserResult::keep_open;
    home_ = directory;
    return uilib::ChooserResult::taken;
  };
  Dfm_.dfm_activate({.directory = home_, .action = action, .notify = notify});
}

bool Context::ensure_connection(const char* complaint) {
  if (!connection.is_broken()) return true;
  msg(translate("Attempting to reconnect..."));
  if (!connection.reset_connection()) {
    Notice({translate("CONNECTION ERROR"), translate(complaint), "  ",
            translate("Please retry the operation")});
  }
  // The footer is cleared after success and failure alike, so the progress message does not
  // outlast the attempt.
  msg("");
  return !connection.is_broken();
}

}  // namespace gui
