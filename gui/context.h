// What every part of the search GUI works with, and the ways in which each speaks to the user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/core/connection.h"
#include "gui/core/preferences.h"
#include "gui/windows/base_window.h"
#include "uilib/file_chooser.h"

namespace gui {

class Context {
 public:
  Context(Connection& server, DebugLog& log);

  /// In the base window's footer: progress, and refusals with the bell.
  void msg(const std::string& text);
  void flash(const std::string& text);
  /// Waits until the user has read it.
  void Notice(const std::vector<std::string>& lines);
  /// True when nothing is at `path`, or the user agrees to lose it.
  bool may_overwrite(const std::string& path, const char* refusal = "Abort");

  /// Opens the file chooser. It stays up for as long as `use` returns false.
  void choose_file(uilib::ChooserAction action, std::function<bool(const std::string& path)> use);

  /// Repairs a broken connection. When that fails, the user is told so with `complaint`.
  bool ensure_connection(const char* complaint);

  Connection& connection;
  DebugLog& debug;
  Preferences preferences;  ///< As last applied.
  BaseWindow window;

 private:
  uilib::FileChooser Dfm_;
  std::string home_;  // Where the file chooser opens: the directory last used.
};

}  // namespace gui
