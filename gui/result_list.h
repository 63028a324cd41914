// The list of hits in the base window, and its Sort menu.
#pragma once

#include <optional>

#include "gui/context.h"

namespace gui {

class ResultList {
 public:
  explicit ResultList(Context& context);

  const Results& results() const { return results_; }
  int size() const { return static_cast<int>(results_.size()); }
  bool empty() const { return results_.empty(); }

  /// Lists the hits in the order given and selects the first.
  void insert_results_in_panel(Results results);
  void clear() { insert_results_in_panel({}); }

  std::optional<int> selected_row() const { return context_.window.results_list.selection(); }
  /// Null without a selection.
  const result_entry* selected() const;
  void select(int row) { context_.window.results_list.select(row); }

 private:
  void sort_by(SortKey key, const char* name);

  Context& context_;
  Results results_;
};

}  // namespace gui
