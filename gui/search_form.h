// The search form: the dataset, its collections, and the query rows with their field menus.
#pragma once

#include <array>
#include <vector>

#include "gui/core/form.h"
#include "gui/result_list.h"
#include "gui/windows/popups.h"

namespace gui {

class SearchForm {
 public:
  SearchForm(Context& context, ResultList& list);

  /// Offers what the server has, beginning with its first dataset.
  void set_datasets(std::vector<okv::Dataset> datasets);
  /// Those of the chosen dataset.
  const Collections& collections() const { return collections_; }

  /// A change empties every row but the first.
  void set_mode(QueryMode mode);

  Form read() const;
  /// Fills the form from a saved search.
  void load(const Form& form);
  /// Also empties the result list and the footer.
  void clear_search();

  /// Return was pressed in the last row.
  toolkit::Action on_return;
  std::function<void(QueryMode)> on_mode_change;

 private:
  void change_dataset(int index);
  void update_interface();
  void layout();

  toolkit::Menu build_menu(std::size_t row);
  void field_setting_notify(std::size_t row, const std::string& scope,
                            const Collection::Zone& zone);
  void set_field(std::size_t row, Field field);
  void keep_strangers_apart(std::size_t lower_row);
  void andor_notify(std::size_t row);
  void popup_datesetter(std::size_t row);

  Context& context_;
  BaseWindow& window_;
  ResultList& list_;
  DateWindow date_window_;

  std::vector<okv::Dataset> datasets_;
  int dataset_ = 0;
  Collections collections_;
  QueryMode mode_ = QueryMode::basic;
  std::array<Field, row_count> fields_;
};

}  // namespace gui
