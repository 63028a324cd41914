// The query builder: from what the user types to the engine's query language.
//
//   word      "a phrase"     word*  every word that begins so       ! not
//   [and]     {or}           (near)
//
// A row that searches a date field takes dates (19950131) after an optional =, > or <, and [ ].
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/core/form.h"

namespace gui {

struct QueryOptions {
  bool fuzzy = false;                 ///< An "and" also finds what meets only some of its terms.
  std::vector<std::string> literals;  ///< Words that the engine must not cut apart, such as "c++".
};

/// Each gives nothing for an invalid text.
std::optional<std::string> parse_query(std::string_view text, const QueryOptions& options);
std::optional<std::string> parse_date_query(std::string_view text, const QueryOptions& options);
/// A whole row with its field; an empty row gives an empty query.
std::optional<std::string> parse_one_query(const QueryRow& row, const QueryOptions& options);

std::string merge_two_queries(const std::string& first, const std::string& second, Join join);

struct BuiltQuery {
  std::string text;
  std::string complaint;  ///< For the user, when there is no text.
};

/// Rows nest to the right: A Not B Or C is A and not (B or C).
BuiltQuery create_query_string(const Form& form, const QueryOptions& options);

}  // namespace gui
