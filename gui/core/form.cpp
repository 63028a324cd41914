/*
 * Works out which collections a search form refers to. collections_of folds the dataset's flat
 * entries into a list whose order gives the selection bits their meaning. The other functions look
 * up names, scopes and checked boxes in that list.
 */
#include "gui/core/form.h"

#include <algorithm>

#include "platform/translate.h"

namespace gui {

std::string selected_scope() { return platform::translate("selected"); }
std::string all_scope() { return platform::translate("all"); }

bool Form::is_blank() const {
  return std::all_of(rows.begin(), rows.begin() + rows_in_use(),
                     [](const QueryRow& row) { return row.text.empty(); });
}

Collections collections_of(const okv::Dataset& dataset) {
  Collections collections;
  for (const auto& entry : dataset.entries) {
    // Only the latest collection is compared, so the entries of one collection have to be
    // adjacent.
    if (collections.empty() || collections.back().name != entry.collection) {
      collections.push_back({.name = entry.collection, .full_name = entry.full_name});
    }
    // An entry with zone 0 introduces its collection without adding a zone.
    if (entry.zone != 0) collections.back().zones.push_back({entry.label, entry.zone});
  }
  return collections;
}

Names get_selected_collections(const Collections& collections, std::uint32_t selection) {
  Names names;
  for (const auto& collection : collections) {
    const bool checked = (selection & 1) != 0;
    if (checked && std::ranges::count(names, collection.name) == 0)
      names.push_back(collection.name);
    // Shifts for unchecked and repeated collections as well, to keep bit and position aligned: a
    // selection of 5 picks the first and the third.
    selection >>= 1;
  }
  return names;
}

Names get_cnames(const Form& form, const Collections& collections) {
  Names names;
  const auto add = [&names](const std::string& name) {
    if (std::ranges::count(names, name) == 0) names.push_back(name);
  };
  for (const auto& row : std::span(form.rows).first(form.rows_in_use())) {
    const auto& scope = row.field.scope;
    if (row.text.empty() || scope.empty()) continue;
    if (scope == all_scope()) {
      // Names from earlier rows are dropped first, so the list starts in the dataset's order.
      names.clear();
      for (const auto& collection : collections) add(collection.name);
    } else if (scope == selected_scope()) {
      std::ranges::for_each(get_selected_collections(collections, form.selection), add);
    } else {
      add(scope);
    }
  }
  return names;
}

std::string get_full_cname(const Collections& collections, const std::string& name) {
  const auto found = std::ranges::find(collections, name, &Collection::name);
  return found == collections.end() ? name : found->full_name;
}

std::string lookup_cname(const Collections& collections, const std::string& scope) {
  const bool known = scope == selected_scope() || scope == all_scope() ||
                     std::ranges::count(collections, scope, &Collection::name) != 0;
  // A row given the empty scope is passed over by get_cnames.
  return known ? scope : "";
}

}  // namespace gui
