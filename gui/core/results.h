// The hits of a search: reading the server's result lines, sorting them and putting them in words.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

/// One hit.
struct result_entry {
  std::string coll;   ///< The collection's name.
  std::string docid;  ///< The document's title, which also names its files.
  std::string path;
  std::string synopsis;
  long date = 0;
  int relevance = 0;
  int doctype = 0;  ///< The forms in which the document can be had: `DocumentForm` bits.

  bool operator==(const result_entry&) const = default;
};

using Results = std::vector<result_entry>;

/// From what `trawl` printed. A line without fields is no hit.
Results parse_results(std::string_view text);

enum class SortKey { relevance, date, collection, document_id, synopsis };

/// Numbers fall and names rise. Sorting by a name again turns equal ones around.
void sort_results(Results& results, SortKey key);

/// The hit as the list shows it.
std::string row_text(const result_entry& entry);

/// The rows as text to save, print or mail; a long row is wrapped once.
std::string print_resultslist(const Results& results);

/// Copies a file to the stream; false when it cannot be read.
bool print_doc(std::ostream& out, const std::string& path);

}  // namespace gui
