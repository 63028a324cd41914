// The dataset map is read as the indexer reads it (platform/collection_map.h). Neighbouring lines
// with one dataset name make one dataset.
#include "server/datasets.h"

#include <algorithm>

#include "platform/collection_map.h"
#include "platform/files.h"
#include "platform/text.h"

namespace server {
namespace {

// A nullopt means only that the file could not be read. A file with bad lines still gives a map,
// and its faults are left for the caller to look at.
std::optional<platform::CollectionMap> read_map(const Settings& settings) {
  const auto text = platform::read_file(settings.find_fullmap());
  if (!text) {
    settings.errmsg("Can't access fullmapfile!\n");
    return std::nullopt;
  }
  return platform::CollectionMap::read(*text);
}

// The first line that the server cannot use; 0 when there is none. The server offers datasets, and
// a map without them offers none: to the server, each of its lines is invalid.
std::size_t first_invalid_line(const platform::CollectionMap& map) {
  std::size_t first = map.faults.empty() ? 0 : map.faults.front().line_number;
  if (!map.has_datasets && !map.entries.empty()) {
    const std::size_t entry = map.entries.front().line_number;
    first = first == 0 ? entry : std::min(first, entry);
  }
  return first;
}

// Rebuilds `allowed` from the lines before the first invalid one; whether there is none.
bool collect_names(const Settings& settings, const platform::CollectionMap& map,
                   AllowedCollections& allowed) {
  // The list is emptied before any fault is looked for, so a faulty map leaves the names above the
  // fault and none from an earlier read.
  allowed.clear();
  const std::size_t invalid = first_invalid_line(map);
  for (const platform::MapEntry& entry : map.entries) {
    if (invalid != 0 && entry.line_number >= invalid) break;
    // Only neighbours are compared: lines for c1, c1, c2, c1 give c1, c2, c1. A repeated name does
    // no harm, since the list is searched only for whether a name is present.
    if (allowed.empty() || allowed.back() != entry.collection) allowed.push_back(entry.collection);
  }
  if (invalid == 0) return true;
  settings.errmsg("Averin: invalid line in mapfile!\n");
  return false;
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
  const auto map = read_map(settings);
  // The order matters: without a map, collect_names is not called and `allowed` keeps its old
  // names. With a faulty map, the empty record is returned although `allowed` may already hold the
  // names above the fault.
  if (!map || !collect_names(settings, *map, allowed)) return {};
  okv::okv_dataset record{.status = 1};
  auto& datasets = record.datasets;
  for (const platform::MapEntry& entry : map->entries) {
    // A name that returns after another dataset starts a new one, so lines named A, A, B, A give
    // three datasets.
    if (datasets.empty() || datasets.back().name != entry.dataset) {
      datasets.push_back({.name = entry.dataset});
    }
    datasets.back().entries.push_back({entry.full_name, entry.collection, entry.label, entry.zone});
  }
  // Datasets are cut first, so no message appears about the entries of a dataset that is dropped
  // anyway. `allowed` was filled before this and is not cut.
  keep_at_most(settings, datasets, okv::max_datasets, "datasets");
  for (auto& dataset : datasets) {
    keep_at_most(settings, dataset.entries, okv::max_dataset_entries, "entries of a dataset");
  }
  print_dataset(settings, record);
  return record;
}

bool reload_cnames(const Settings& settings, AllowedCollections& allowed) {
  const auto map = read_map(settings);
  return map && collect_names(settings, *map, allowed);
}

std::vector<std::string> report_map_faults(const Settings& settings) {
  const std::string path = settings.find_fullmap();
  const auto text = platform::read_file(path);
  if (!text) return {};
  const auto map = platform::CollectionMap::read(*text);
  auto said = platform::described_faults(map, path);
  for (const std::string& sentence : said) settings.errmsg("Averin: %s!\n", sentence.c_str());
  AllowedCollections unused;
  // This reads the file again by the path that serves clients, so the verdict matches what they
  // would get. The scratch list takes the names, and no session's list changes.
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
    // A blank line becomes an empty term, and a line starting with # is a term like the others.
    literals.terms.emplace_back(platform::without_newline(line));
  }
  keep_at_most(settings, literals.terms, okv::max_literals, "literal terms");
  return literals;
}

okv::okv_comments load_greeting(const Settings& settings) {
  const auto text = platform::read_file(settings.kvhome + "/text/KVGreeting");
  if (!text) return {};
  // The length is one more than the number of characters: "Welcome" has 7 and is sent with length
  // 8, and an empty file has length 1.
  return {.length = static_cast<int>(text->size() + 1), .text = *text};
}

}  // namespace server
