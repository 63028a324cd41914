// File > Save: copies the current document's file to where the user chooses.
#pragma once

#include <string>

#include "uilib/file_chooser.h"
#include "viewer/display.h"

namespace viewer {

class SaveCommand {
 public:
  SaveCommand(tessel_base_objects& window, const DocumentDisplay& display);

  void open();

 private:
  uilib::ChooserResult save_to_file(const std::string& directory, const std::string& name);
  bool may_overwrite(const std::string& target);

  tessel_base_objects& window_;
  const DocumentDisplay& display_;
  uilib::FileChooser chooser_;
  std::string home_;  // Where the chooser starts: the directory of the last attempt.
};

/// Runs cp.
bool copy_file(const std::string& from, const std::string& to);

}  // namespace viewer
