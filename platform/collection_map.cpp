#include "platform/collection_map.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_map>

#include "platform/collection_name.h"
#include "platform/pattern.h"
#include "platform/text.h"
#include "platform/visible_text.h"

namespace platform {
namespace {

using Fields = std::vector<std::string_view>;

// A map written on another system may end its lines with CRLF, its last line too; a pattern that
// kept the carriage return would match no line.
std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

bool is_comment(std::string_view line) {
  return line.empty() || line.starts_with('#') || line.starts_with('\0');
}

// The form of a map, which its line of the field "document id", zone 110, tells. The fields before
// the label are counted, since those after it include whatever colons the pattern has.
struct Form {
  bool is_told = false;
  bool has_datasets = false;
};

Form form_of(const std::vector<std::string_view>& lines) {
  constexpr int colons_with_dataset = 2;
  for (const std::string_view line : lines) {
    if (is_comment(line)) continue;
    const std::size_t label = line.find(":document id:110:");
    if (label != line.npos)
      return {true, std::ranges::count(line.substr(0, label), ':') >= colons_with_dataset};
  }
  return {};
}

// A bad line may be of any length; a message shows no more of it than fits on a line.
std::string quoted(std::string_view text) {
  constexpr std::size_t longest_quote = 80;
  return visibly_quoted(text, longest_quote);
}

// The full name comes before the collection, and the dataset, if any, before both.
std::size_t collection_column(bool has_datasets) { return has_datasets ? 2 : 1; }
// The collection, the field label and the zone number.
constexpr std::size_t fields_from_collection = 3;

std::string collection_field(std::string_view line, bool has_datasets) {
  const Fields fields = split(line, ':');
  const std::size_t column = collection_column(has_datasets);
  return fields.size() > column ? std::string(fields[column]) : "";
}

std::optional<int> zone_of(std::string_view digits) {
  int zone = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), zone);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (zone != no_field_zone && (zone < lowest_map_zone || zone > highest_map_zone))
    return std::nullopt;
  return zone;
}

class LineReader {
 public:
  LineReader(CollectionMap& map, std::size_t number) : map_(map), number_(number) {}

  void read(std::string_view line) {
    const std::size_t named = collection_column(map_.has_datasets) + fields_from_collection;
    Fields fields;
    for (std::size_t field = 0; field < named; ++field) {
      const std::size_t colon = line.find(':');
      fields.push_back(line.substr(0, colon));
      line.remove_prefix(colon == line.npos ? line.size() : colon + 1);
      if (colon == line.npos && field + 1 < named) return fault_fields(fields);
    }
    const std::size_t first = collection_column(map_.has_datasets) - 1;
    if (std::ranges::any_of(fields, [](std::string_view field) { return field.empty(); }))
      return fault_fields(fields);
    MapEntry entry{.line_number = number_,
                   .dataset = map_.has_datasets ? std::string(fields[0]) : "",
                   .full_name = std::string(fields[first]),
                   .collection = std::string(fields[first + 1]),
                   .label = std::string(fields[first + 2]),
                   .zone = 0,
                   .pattern = std::string(line)};
    if (const std::string what = text_fault(entry); !what.empty())
      return fault(entry.collection, what);
    const std::string_view digits = fields[first + 3];
    if (const auto zone = zone_of(digits)) {
      entry.zone = *zone;
    } else {
      return fault(entry.collection,
                   "the zone number " + quoted(digits) + " is not 0 or a number from " +
                       std::to_string(lowest_map_zone) + " to " + std::to_string(highest_map_zone));
    }
    if (!entry.pattern.empty() && !Pattern::compile(entry.pattern))
      return fault(entry.collection, "the pattern " + quoted(entry.pattern) + " is malformed");
    map_.entries.push_back(std::move(entry));
  }

 private:
  // The server sends these as strings that end at a NUL, and searches with the collection's name
  // as it stands. A collection on an engine server is named "collection@node".
  static std::string text_fault(const MapEntry& entry) {
    const struct {
      const std::string& text;
      std::string_view name;
    } texts[] = {{entry.dataset, "dataset"},
                 {entry.full_name, "full name"},
                 {entry.collection, "collection"},
                 {entry.label, "field label"}};
    for (const auto& [text, name] : texts) {
      if (text.find('\0') != text.npos) return "the " + std::string(name) + " holds a NUL byte";
    }
    const std::string_view name = entry.collection;
    const std::size_t at = name.find('@');
    if (const std::string rule = broken_name_rule(name.substr(0, at)); !rule.empty())
      return quoted(name) + " is not the name of a collection: " + rule;
    if (at == name.npos) return "";
    if (const std::string rule = broken_node_rule(name.substr(at + 1)); !rule.empty()) {
      return quoted(name) +
             " does not name a collection on a server, as \"notes@node\" does: " + rule;
    }
    return "";
  }

  void fault(std::string collection, std::string what) {
    map_.faults.push_back({number_, std::move(collection), std::move(what)});
  }

  void fault_fields(const Fields& fields) {
    const std::size_t collection = collection_column(map_.has_datasets);
    fault(fields.size() > collection ? std::string(fields[collection]) : "",
          std::string("fields are missing: a line has ") +
              (map_.has_datasets ? "a dataset, " : "") +
              "a full name, a collection, a field label and a zone number, none of them empty, "
              "separated by ':'");
  }

  CollectionMap& map_;
  std::size_t number_;
};

}  // namespace

CollectionMap CollectionMap::read(std::string_view text) {
  std::vector<std::string_view> lines;
  for (const std::string_view line : lines_of(text)) lines.push_back(without_line_end(line));
  const Form form = form_of(lines);
  CollectionMap map{.has_datasets = form.has_datasets,
                    .form_is_told = form.is_told || std::ranges::all_of(lines, is_comment)};
  std::unordered_map<std::string_view, std::size_t> first_numbers;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    if (is_comment(line)) continue;
    const std::size_t number = index + 1;
    const auto [first, is_new] = first_numbers.try_emplace(line, number);
    if (is_new) {
      LineReader(map, number).read(line);
    } else {
      // The first line that matches a document's line decides its zone, so a repeat adds nothing.
      map.warnings.push_back({number, collection_field(line, map.has_datasets),
                              "it repeats line " + std::to_string(first->second)});
    }
  }
  return map;
}

bool CollectionMap::has_fault_for(std::string_view collection) const {
  return std::ranges::any_of(faults, [&](const MapFault& fault) {
    return fault.collection.empty() || fault.collection == collection;
  });
}

namespace {

using Described = std::pair<std::size_t, std::string>;

// The first few of one kind, with their line numbers; a count of those beyond them.
void describe(std::vector<Described>& described, std::vector<std::string>& counts,
              const std::vector<MapFault>& faults, std::string_view file, std::string_view kind,
              std::string_view beyond) {
  for (std::size_t index = 0; index < faults.size(); ++index) {
    if (index == most_described_faults) {
      counts.push_back(std::string(file) + ": " + std::to_string(faults.size() - index) + " more " +
                       std::string(beyond));
      return;
    }
    described.emplace_back(faults[index].line_number,
                           std::string(file) + ':' + std::to_string(faults[index].line_number) +
                               ": " + std::string(kind) + faults[index].what);
  }
}

}  // namespace

std::vector<std::string> described_faults(const CollectionMap& map, std::string_view file) {
  std::vector<Described> described;
  std::vector<std::string> lines;
  describe(described, lines, map.faults, file, "", "lines cannot be used");
  describe(described, lines, map.warnings, file, "warning: ", "lines repeat others");
  if (!map.form_is_told) {
    constexpr std::size_t before_any_line = 0;
    described.emplace_back(
        before_any_line,
        std::string(file) +
            ": warning: no line has the field label \"document id\" and the zone number 110, which "
            "every map has, so each line is read as full name:collection:field label:zone "
            "number:pattern, without a dataset");
  }
  std::ranges::stable_sort(described, {}, &Described::first);
  std::vector<std::string> in_line_order;
  for (auto& [number, line] : described) in_line_order.push_back(std::move(line));
  in_line_order.insert(in_line_order.end(), lines.begin(), lines.end());
  return in_line_order;
}

}  // namespace platform
