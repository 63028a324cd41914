// The site's collection map, text/fullmapfile, which the indexer and the search server both read.
// Each line that is not a comment is one searchable field of a collection:
//
//   [dataset:]full name:collection:field label:zone number:pattern
//
// The dataset comes first when the line of the field "document id", zone 110, has one. The pattern
// runs to the end of the line and may be empty; lines that begin with '#' are comments. A line ends
// with LF or CRLF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A collection offered in its dataset without a field of its own, as the search form shows it.
inline constexpr int no_field_zone = 0;
inline constexpr int lowest_map_zone = 2;
/// What a zone code can hold.
inline constexpr int highest_map_zone = 64010;

struct MapEntry {
  std::size_t line_number;  ///< From 1, comments counted.
  std::string dataset;      ///< Empty when the map has none.
  std::string full_name;
  std::string collection;
  std::string label;
  int zone;
  std::string pattern;
};

/// A line that cannot be used, and why, in words for an administrator.
struct MapFault {
  std::size_t line_number;
  std::string collection;  ///< Empty when the line has too few fields to name one.
  std::string what;
};

struct CollectionMap {
  bool has_datasets = false;
  /// Whether a line of the field "document id", zone 110, tells the form; without it the lines are
  /// read as lines without a dataset. A map of comments alone has no form to tell.
  bool form_is_told = true;
  std::vector<MapEntry> entries;  ///< The usable lines, in file order.
  /// The lines that cannot be used, in file order. The indexer leaves them out; the search server
  /// serves no dataset while one stands.
  std::vector<MapFault> faults;
  /// Lines that change nothing, such as a repeat of another line, in file order.
  std::vector<MapFault> warnings;

  static CollectionMap read(std::string_view text);

  /// Whether a fault may concern the collection: a line that names no collection may be its own.
  bool has_fault_for(std::string_view collection) const;
};

/// A file of garbage would otherwise flood the log.
inline constexpr std::size_t most_described_faults = 20;

/// "FILE:LINE: what" for each fault and "FILE:LINE: warning: what" for each warning, in line order,
/// one line each, without newlines, after a warning that the form is not told where it is not;
/// those of each kind beyond the first few only counted at the end.
std::vector<std::string> described_faults(const CollectionMap& map, std::string_view file);

}  // namespace platform
