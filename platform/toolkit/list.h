// A scrolling list of which at most one row is selected.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/panel.h"

namespace toolkit {

struct ListRow {
  std::string text;
  const Bitmap* glyph = nullptr;  ///< 16 by 16; it must outlive the row.
};

/// Only the difference of two such times means anything.
using EventTime = std::chrono::milliseconds;

struct ListOptions {
  std::string title;  ///< A heading in the rows' typeface, so that it can name their columns.
  Point position;
  std::string help_key;
  int width = 300;  ///< Scroll bar included.
  int rows_shown = 10;
  Typeface typeface = Typeface::regular;
  /// Also called when the selected row is clicked again, so that double clicks can be told.
  std::function<void(int row, EventTime)> on_select;
  /// Return was pressed on the selected row.
  std::function<void(int row)> on_return;
};

class List : public Item {
 public:
  List(Panel& panel, ListOptions options);

  const std::vector<ListRow>& rows() const;
  int row_count() const { return static_cast<int>(rows().size()); }
  /// Leaves no row selected and the list scrolled to its top.
  void set_rows(std::vector<ListRow> rows);
  void set_title(const std::string& title);

  std::optional<int> selection() const;
  /// Scrolls the row into view. Nothing, or a row that is not there, leaves none selected.
  void select(std::optional<int> row);

  int rows_shown() const;
  void set_rows_shown(int rows);
  void set_width(int width);
  int row_height() const;
  static int scrollbar_width();
};

}  // namespace toolkit
