// A result line has seven fields with BEL between them:
//
//   collection, title, path, synopsis, date, weight, type flags
#include "gui/core/results.h"

#include <cstdlib>
#include <ostream>

#include "platform/files.h"
#include "platform/text.h"

namespace gui {
namespace {

// A shorter line is filled up to this many fields, so every index used below exists.
constexpr std::size_t fields_in_a_line = 7;
constexpr std::size_t page_width = 75;
constexpr std::size_t synopsis_column = 24;

long leading_number(std::string_view text) {
  // The copy gives strtol() the terminator that a view lacks. Reading stops at the first character
  // that is no digit, and text without a number gives 0.
  constexpr int decimal = 10;
  return std::strtol(std::string(text).c_str(), nullptr, decimal);
}

/// Whether two entries are to change places.
bool compare_fields(const result_entry& a, const result_entry& b, SortKey key) {
  // For numbers the test is strict, so equal entries stay put. For names it is also true on
  // equality, which is what turns ties around. Such a test is no strict ordering and must not be
  // handed to std::sort.
  switch (key) {
    case SortKey::relevance:
      return a.relevance < b.relevance;
    case SortKey::date:
      return a.date < b.date;
    case SortKey::collection:
      return platform::compare_ignoring_case(a.coll, b.coll) >= 0;
    case SortKey::document_id:
      return platform::compare_ignoring_case(a.docid, b.docid) >= 0;
    case SortKey::synopsis:
      break;
  }
  return platform::compare_ignoring_case(a.synopsis, b.synopsis) >= 0;
}

std::string wrapped(std::string row) {
  // The search starts at index 75, so a blank just after 75 characters still counts and the first
  // line is at most 75 long. If the synopsis has no blank in reach, the one in front of it is
  // taken.
  const auto blank = row.rfind(' ', page_width);
  if (row.size() <= page_width || blank == std::string::npos || blank == 0) return row;
  return row.replace(blank, 1, '\n' + std::string(synopsis_column, ' '));
}

}  // namespace

Results parse_results(std::string_view text) {
  Results results;
  for (const auto line : platform::split(text, '\n')) {
    auto fields = platform::split(line, '\a');
    // Without a BEL the whole line is one field. This also drops the empty piece after the last
    // newline.
    if (fields.size() == 1) continue;
    fields.resize(fields_in_a_line);
    results.push_back({.coll = std::string(fields[0]),
                       .docid = std::string(fields[1]),
                       .path = std::string(fields[2]),
                       .synopsis = std::string(fields[3]),
                       .date = leading_number(fields[4]),
                       .relevance = static_cast<int>(leading_number(fields[5])),
                       .doctype = static_cast<int>(leading_number(fields[6]))});
  }
  return results;
}

// An exchange sort, because users see the order in which it leaves ties. There are at most 500.
void sort_results(Results& results, SortKey key) {
  for (auto first = results.begin(); first != results.end(); ++first) {
    for (auto other = first + 1; other != results.end(); ++other) {
      // Three entries with equal names, 1 2 3, go to 2 1 3, then 3 1 2, then 3 2 1. Any other way
      // of sorting would change what users see for ties.
      if (compare_fields(*first, *other, key)) std::iter_swap(first, other);
    }
  }
}

std::string row_text(const result_entry& entry) {
  // Names are padded and cut to 12 and 8 characters. With two blanks after each, the synopsis
  // starts at column 24, which `synopsis_column` must match. The synopsis is cut at 256.
  return platform::formatted("%-12.12s  %-8.8s  %-.256s", entry.docid.c_str(), entry.coll.c_str(),
                             entry.synopsis.c_str());
}

std::string print_resultslist(const Results& results) {
  std::string text;
  for (const auto& entry : results) text += wrapped(row_text(entry)) + '\n';
  return text;
}

bool print_doc(std::ostream& out, const std::string& path) {
  const auto text = platform::read_file(path);
  // The stream's state is part of the answer, so a failed write gives false as well.
  return text && out << *text;
}

}  // namespace gui
