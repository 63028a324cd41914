/*
 * Keeps the widgets of the form, the Field behind each row and the collections of the chosen
 * dataset in step. A new dataset rebuilds the collection list and the field menus and then clears
 * the form; a new mode lays the rows out again; read and load convert between this state and a
 * Form. Changes of field pass through set_field, so the label on screen and fields_ agree. Two
 * checks guard the joins: keep_strangers_apart after a field changes, andor_notify after the user
 * picks a join.
 */
#include "gui/search_form.h"

#include <algorithm>

namespace gui {
namespace {

using platform::translate;

// All 32 bits set, one bit per collection, so the mask selects them all; 0 selects none.
constexpr std::uint32_t every_collection = ~std::uint32_t{0};

Field default_field() { return {translate("(selected) entire doc"), selected_scope()}; }

}  // namespace

SearchForm::SearchForm(Context& context, ResultList& list)
    : context_(context), window_(context.window), list_(list), date_window_(window_.frame) {
  window_.dataset_setting.set_on_choice([this](int index) { change_dataset(index); });
  window_.clear_search_button.set_on_press([this] { clear_search(); });
  // Starts at 1 because a join links a row to the one above it, and the first row has none.
  // andor_notify relies on this when it reads row - 1.
  for (std::size_t row = 1; row < row_count; ++row) {
    window_.rows[row].andor_setting.set_on_choice([this, row](int) { andor_notify(row); });
  }
  layout();
}

void SearchForm::set_datasets(std::vector<okv::Dataset> datasets) {
  datasets_ = std::move(datasets);
  std::vector<std::string> names;
  for (const auto& dataset : datasets_) names.push_back(dataset.name);
  window_.dataset_setting.set_entries(names);
  // Set directly, because change_dataset(0) would skip the rebuild when the index was 0 already,
  // though the datasets behind it are new.
  dataset_ = 0;
  update_interface();
}

void SearchForm::set_mode(QueryMode mode) {
  if (std::exchange(mode_, mode) == mode) return;
  layout();
  // Must have been assigned before the mode first changes: calling an empty std::function throws.
  on_mode_change(mode);
}

Form SearchForm::read() const {
  Form form{.dataset = window_.dataset_setting.text(),
            .mode = mode_,
            .selection = window_.collections.mask()};
  for (std::size_t row = 0; row < row_count; ++row) {
    const auto& items = window_.rows[row];
    form.rows[row] = {static_cast<Join>(items.andor_setting.value()), items.searchtext_field.text(),
                      fields_[row]};
  }
  return form;
}

// The order matters. Changing the dataset clears the whole form and changing the mode empties the
// lower rows, so the collection mask and the rows can be filled only after both.
void SearchForm::load(const Form& form) {
  clear_search();
  if (!form.dataset.empty()) {
    const auto found = std::ranges::find(datasets_, form.dataset, &okv::Dataset::name);
    // A dataset that the server no longer offers falls back to the first one.
    change_dataset(found == datasets_.end() ? 0 : static_cast<int>(found - datasets_.begin()));
  }
  set_mode(form.mode);
  window_.collections.set_mask(form.selection);
  for (std::size_t row = 0; row < form.rows_in_use(); ++row) {
    const auto& [join, text, saved] = form.rows[row];
    window_.rows[row].andor_setting.set_value(static_cast<int>(join));
    window_.rows[row].searchtext_field.set_text(text);
    // Begins with the default that clear_search left, so an empty label or scope in the saved
    // search keeps the default. The zone is taken over in any case.
    Field field = fields_[row];
    if (!saved.label.empty()) field.label = saved.label;
    if (!saved.scope.empty()) field.scope = lookup_cname(collections_, saved.scope);
    field.zone = saved.zone;
    set_field(row, field);
  }
}

void SearchForm::clear_search() {
  for (std::size_t row = 0; row < row_count; ++row) {
    window_.rows[row].andor_setting.set_value(static_cast<int>(Join::both));
    window_.rows[row].searchtext_field.set_text("");
    set_field(row, default_field());
  }
  window_.collections.set_mask(context_.preferences.searchAllCollections ? every_collection : 0);
  list_.clear();
  context_.msg("");
}

void SearchForm::change_dataset(int index) {
  window_.dataset_setting.set_value(index);
  // Choosing the current dataset again leaves the query as it is.
  if (std::exchange(dataset_, index) != index) update_interface();
}

void SearchForm::update_interface() {
  collections_ = datasets_.empty() ? Collections() : collections_of(datasets_.at(dataset_));
  std::vector<std::string> labels;
  for (const auto& collection : collections_) labels.push_back(collection.label());
  window_.collections.set_entries(labels);
  for (std::size_t row = 0; row < row_count; ++row) {
    window_.rows[row].field_setting.set_menu(build_menu(row));
  }
  window_.fit();
  // Needed after the rebuild: the rows may still name collections of the previous dataset, and the
  // mask counts by position in the old list.
  clear_search();
}

// Return in the last visible row calls on_return through `this`, so a handler assigned after
// construction is still found. The first row keeps its text and field; all others are reset, which
// also leaves the hidden ones blank for read.
void SearchForm::layout() {
  const std::size_t rows_shown = Form{.mode = mode_}.rows_in_use();
  for (std::size_t row = 0; row < row_count; ++row) {
    auto& text = window_.rows[row].searchtext_field;
    // Elsewhere Return moves on to the next row.
    text.set_on_return(row + 1 == rows_shown ? [this] { on_return(); } : toolkit::Action());
    if (row == 0) continue;
    text.set_text("");
    set_field(row, default_field());
  }
  // Checking row 1 is enough. The rows from there down have just received the same default scope,
  // so only the first row can differ from its neighbour.
  keep_strangers_apart(1);
  window_.layout(rows_shown);
}

toolkit::Menu SearchForm::build_menu(std::size_t row) {
  const auto submenu = [this, row](const std::string& label, const std::string& scope,
                                   std::vector<Collection::Zone> zones) {
    // `zones` is a copy, so the extra entry does not reach the collection's own list.
    zones.insert(zones.begin(), {translate("entire doc"), entire_document_zone});
    toolkit::MenuEntry entry{.label = label};
    for (const auto& zone : zones) {
      // Scope and zone are captured by value because the menu outlives these locals.
      entry.submenu.push_back({zone.label, [=, this] { field_setting_notify(row, scope, zone); }});
    }
    return entry;
  };
  const Collection::Zone document_id{translate("document id"), document_id_zone};
  toolkit::Menu menu{
      translate("Collections"),
      {submenu(translate("Selected Collections (selected)"), selected_scope(), {document_id}),
       submenu(translate("All Collections (all)"), all_scope(), {document_id})}};
  for (const auto& collection : collections_) {
    menu.entries.push_back(submenu(collection.label(), collection.name, collection.zones));
  }
  return menu;
}

// A field takes part in two joins, its own row's and the next row's. A change in row 2 therefore
// checks rows 2 and 3, as far as they exist. The label is put together from both parts: scope
// "abc" and zone "title" give "(abc) title".
void SearchForm::field_setting_notify(std::size_t row, const std::string& scope,
                                      const Collection::Zone& zone) {
  set_field(row, {"(" + scope + ") " + zone.label, scope, zone.number});
  if (row > 0) keep_strangers_apart(row);
  if (row + 1 < row_count) keep_strangers_apart(row + 1);
  if (is_date_zone(zone.number)) popup_datesetter(row);
}

void SearchForm::set_field(std::size_t row, Field field) {
  window_.rows[row].field_value.set_text(field.label);
  fields_[row] = std::move(field);
}

// No document is in two collections, so only "Or" can join rows that search different ones.
void SearchForm::keep_strangers_apart(std::size_t lower_row) {
  const auto& above = fields_[lower_row - 1].scope;
  const auto& below = fields_[lower_row].scope;
  if (mode_ == QueryMode::basic || above.empty() || below.empty() || above == below) return;
  window_.rows[lower_row].andor_setting.set_value(static_cast<int>(Join::either));
}

void SearchForm::andor_notify(std::size_t row) {
  auto& setting = window_.rows[row].andor_setting;
  const auto join = static_cast<Join>(setting.value());
  const auto& scope = fields_[row].scope;
  // "Or" is always allowed; the other joins need the same, non-empty scope in both rows. With
  // "abc" above "def", choosing "And" is turned back into "Or" and the message below explains why.
  if (join == Join::either || (!scope.empty() && scope == fields_[row - 1].scope)) return;
  setting.set_value(static_cast<int>(Join::either));
  context_.flash(translate(join == Join::both ? "Can't AND between different collections"
                                              : "Can't NOT between different collections"));
}

void SearchForm::popup_datesetter(std::size_t row) {
  // One date window serves all rows. Replacing the handler makes OK write into the row that asked
  // last.
  date_window_.dateok_button.set_on_press(
      [this, row] { window_.rows[row].searchtext_field.set_text(date_window_.condition()); });
  // A window already on screen keeps the pin as the user has set it.
  if (!date_window_.frame.is_shown()) date_window_.frame.set_pinned(false);
  uilib::show_centred(window_.frame, date_window_.frame);
}

}  // namespace gui
