// The dataset map has one line for each searchable field. Lines that begin with '#' are comments.
//
//   dataset:collection's full name:collection:field label:zone number[what the indexer reads]
//
// Neighbouring lines with one dataset name make one dataset.
#include "server/datasets.h"

#include <cstdlib>

#include "platform/collection_map.h"
#include "platform/files.h"
#include "platform/text.h"

namespace server {
namespace {

using Fields = std::vector<std::string_view>;

enum Column : std::size_t { dataset_name, full_name, collection, label, zone };

bool filled_before(const Fields& fields, Column column) {
  return fields.size() > column &&
         std::none_of(fields.begin(), fields.begin() + column, [](auto f) { return f.empty(); });
}

// `take` is given each line's fields and says whether they are valid.
template <typename Take>
bool read_map(const Settings& settings, AllowedCollections& allowed, Take take) {
  const auto map = platform::read_file(settings.find_fullmap());
  if (!map) {
    settings.errmsg("Can't access fullmapfile!\n");
    return false;
  }
  allowed.clear();
  for (const auto line : platform::split(*map, '\n')) {
    if (line.empty() || line.starts_with('#')) continue;
    const auto fields = platform::split(line, ':');
    if (!take(fields)) {
      settings.errmsg("Averin: invalid line in mapfile!\n");
      return false;
    }
    if (allowed.empty() || allowed.back() != fields[collection]) {
      allowed.emplace_back(fields[collection]);
    }
  }
  return true;
}

std::optional<okv::DatasetEntry> entry_of(const Fields& fields) {
  if (!filled_before(fields, zone)) return std::nullopt;
  constexpr int decimal = 10;
  const std::string digits(fields[zone]);
  char* end = nullptr;
  const auto number = std::strtol(digits.c_str(), &end, decimal);
  if (end == digits.c_str()) return std::nullopt;
  return okv::DatasetEntry{std::string(fields[full_name]), std::string(fields[collection]),
                           std::string(fields[label]), static_cast<int>(number)};
}

// A client would refuse the whole reply for one item too many.
template <typename Item>
void keep_at_most(const Settings& settings, std::vector<Item>& items, std::size_t limit,
                  const char* what) {
  if (items.size() <= limit) return;
  settings.errmsg("Averin: only the first %zu %s are used!\n", limit, what);
  items.resize(limit);
}

void print_dataset(const Settings& settings, const okv::okv_dataset& record) {
  for (int number = 0; const auto& dataset : record.datasets) {
    settings.trace("Dataset %d\n\tName: %s\n", number++, dataset.name.c_str());
    for (int place = 0; const auto& entry : dataset.entries) {
      settings.trace("\t\tCollection %d: %s\n", place++, entry.collection.c_str());
    }
  }
}

}  // namespace

okv::okv_dataset load_dataset(const Settings& settings, AllowedCollections& allowed) {
  okv::okv_dataset record{.status = 1};
  auto& datasets = record.datasets;
  const auto append = [&datasets](const Fields& fields) {
    const auto entry = entry_of(fields);
    if (!entry) return false;
    if (datasets.empty() || datasets.back().name != fields[dataset_name]) {
      datasets.push_back({.name = std::string(fields[dataset_name])});
    }
    datasets.back().entries.push_back(*entry);
    return true;
  };
  if (!read_map(settings, allowed, append)) return {};

  keep_at_most(settings, datasets, okv::max_datasets, "datasets");
  for (auto& dataset : datasets) {
    keep_at_most(settings, dataset.entries, okv::max_dataset_entries, "entries of a dataset");
  }
  print_dataset(settings, record);
  return record;
}

bool reload_cnames(const Settings& settings, AllowedCollections& allowed) {
  return read_map(settings, allowed,
                  [](const Fields& fields) { return filled_before(fields, label); });
}

std::vector<std::string> report_map_faults(const Settings& settings) {
  const std::string path = settings.find_fullmap();
  const auto text = platform::read_file(path);
  if (!text) return {};
  const auto map = platform::CollectionMap::read(*text);
  auto said = platform::described_faults(map, path);
  for (const std::string& sentence : said) settings.errmsg("Averin: %s!\n", sentence.c_str());
  AllowedCollections unused;
  if (load_dataset(settings, unused).datasets.empty()) {
    said.push_back(path + " gives no dataset to serve");
    settings.errmsg("Averin: %s!\n", said.back().c_str());
  }
  return said;
}

okv::okv_literals load_literals(const Settings& settings) {
  const auto text = platform::read_file(settings.kvhome + "/text/literal");
  if (!text) return okv::okv_literals::built_in();
  okv::okv_literals literals;
  for (const auto line : platform::lines_of(*text)) {
    literals.terms.emplace_back(platform::without_newline(line));
  }
  keep_at_most(settings, literals.terms, okv::max_literals, "literal terms");
  return literals;
}

okv::okv_comments load_greeting(const Settings& settings) {
  const auto text = platform::read_file(settings.kvhome + "/text/KVGreeting");
  if (!text) return {};
  return {.length = static_cast<int>(text->size() + 1), .text = *text};
}

}  // namespace server
