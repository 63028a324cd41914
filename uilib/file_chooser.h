// The popup in which the user walks the directories and picks or types a file's name. A program
// makes one, and uses it for every load and save.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/buttons.h"
#include "platform/toolkit/fields.h"
#include "platform/toolkit/list.h"
#include "uilib/directory_listing.h"
#include "uilib/double_click.h"
#include "uilib/group.h"

namespace uilib {

enum class ChooserAction { load, save, create };
enum class ChooserResult { taken, keep_open };

struct ChooserRequest {
  /// Empty: where the chooser last was, or else the working directory.
  std::string directory;
  ChooserAction action = ChooserAction::load;
  /// The directory has no trailing '/', unless it is the root.
  std::function<ChooserResult(const std::string& directory, const std::string& name)> notify;
  std::string pattern;
  std::function<bool(const std::string& path)> filter;
  /// For the files that the pattern or the filter accepts.
  const toolkit::Bitmap* document_glyph = nullptr;
};

/// How many rows fit in a list's height; a little less than a whole row counts as one.
int rows_that_fit(int height, int row_height);

class FileChooser {
 public:
  FileChooser(toolkit::Frame& owner, const std::string& title);

  toolkit::Frame& frame() { return popup_; }

  /// Shows the chooser.
  void dfm_activate(ChooserRequest request);
  void dfm_show_dotfiles(bool shown);
  /// Relabels the action button.
  void dfm_set_action(const std::string& label);
  /// Goes to the directory in a typed path, and leaves the rest in the name field. False, with
  /// nothing changed, when the directory cannot be read.
  bool dfm_load_dir(const std::string& typed);

 private:
  using FileTime = std::pair<long, long>;

  void dfm_list_proc(int row, toolkit::EventTime time);
  bool dfm_file_notify(const toolkit::KeyEvent& event);
  void dfm_open();
  void dfm_notify_client();
  void dfm_resize();

  bool go_to(const std::string& path);
  bool show_directory(const std::string& directory);
  void open_row(int row);
  void open_name();
  std::optional<FileTime> modification_time(const std::string& directory);
  void complain(const std::string& line);

  toolkit::Frame popup_;
  toolkit::Panel controls_;
  toolkit::TextField directory_;
  toolkit::List list_;
  toolkit::TextField name_;
  Group file_list_group_;
  toolkit::Button action_button_;
  Group props_group_;

  ChooserRequest request_;
  bool show_dotfiles_ = false;
  std::vector<DirectoryEntry> entries_;
  /// Of the listed directory when it was read. Without it, the next load reads it again.
  std::optional<FileTime> directory_time_;
  DoubleClick double_click_;
  int height_without_rows_ = 0;
};

}  // namespace uilib
