// The patch window: fetches a patch archive by its number and saves it, still compressed.
#pragma once

#include "gui/result_list.h"
#include "gui/transfer.h"

namespace gui {

class Patches {
 public:
  Patches(Context& context, const ResultList& list, Transfer& transfer);

 private:
  void show_patch_popup();
  void select_patch();
  void retrieve_patch();
  void retrieve_one_patch(int number);
  std::string save_directory();
  void flash(const std::string& text);

  Context& context_;
  const ResultList& list_;
  Transfer& transfer_;
  PatchWindow window_;
};

}  // namespace gui
