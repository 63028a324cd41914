/*
 * Keeps the hits and the rows of the panel in step. New results, sorting and clearing all go
 * through insert_results_in_panel, so a row number in the panel is also the index of its hit in
 * results_.
 */
#include "gui/result_list.h"

namespace gui {

using platform::translate;

ResultList::ResultList(Context& context) : context_(context) {
  const auto entry = [this](const char* label, SortKey key, const char* name) {
    return toolkit::MenuEntry{translate(label), [=, this] { sort_by(key, name); },
                              [this] { return !empty(); }};
  };
  context_.window.results_button.set_menu(
      {.entries = {entry("Sort by relevance", SortKey::relevance, "relevance"),
                   entry("Sort by date", SortKey::date, "date"),
                   entry("Sort by collection", SortKey::collection, "collection"),
                   entry("Sort by document id", SortKey::document_id, "document id"),
                   entry("Sort by synopsis", SortKey::synopsis, "synopsis")}});
}

void ResultList::insert_results_in_panel(Results results) {
  results_ = std::move(results);
  std::vector<toolkit::ListRow> rows;
  for (const auto& entry : results_) rows.push_back({row_text(entry)});
  context_.window.results_list.set_rows(std::move(rows));
  select(0);
}

// The pointer leads into results_, so it must not be kept across a new search, a sort or a clear.
const result_entry* ResultList::selected() const {
  const auto row = selected_row();
  return row ? &results_.at(*row) : nullptr;
}

void ResultList::sort_by(SortKey key, const char* name) {
  context_.msg(translate("Sorting ..."));
  sort_results(results_, key);
  // The by-value parameter takes the hits out of results_ before they are moved back in. The
  // selection returns to the first row, not to the hit chosen before.
  insert_results_in_panel(std::move(results_));
  context_.msg(platform::formatted(translate("Results list sorted by %s."), translate(name)));
}

}  // namespace gui
