#include "engine/index/free_space.h"

#include <map>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/paths.h"
#include "engine/base/search_lists.h"

namespace orvex {
namespace {

using enum IndexFile;

constexpr std::array<std::string_view, index_file_count> keys{"DCT", "REF", "DUP", "RUP",
                                                              "SRT", "SWK", "SW2"};
constexpr std::int64_t smallest_checked = 250000;
constexpr std::int64_t spare_room = 1 << 20;
constexpr std::size_t column_width = 11;

std::string column(std::int64_t number) {
  const std::string text = number < 0 ? "-" : std::to_string(number);
  return std::string(column_width - std::min(text.size(), column_width), ' ') + text;
}

}  // namespace

std::string work_directory(const IndexRun& run, IndexFile work_file) {
  std::string directory = run.key(keys[static_cast<std::size_t>(work_file)]);
  // The second work file goes with the first, unless it has a place of its own.
  if (directory.empty()) directory = run.key("SWK");
  const ErrorKeeper keeper(run.api);
  zruttd(run.api, directory);
  return directory;
}

std::optional<FreeSpace> FreeSpace::zrisdev(const IndexRun& run) {
  FreeSpace space(run.api);
  for (std::size_t i = 0; i < index_file_count; ++i) {
    const auto file = static_cast<IndexFile>(i);
    const std::string& named = run.key(keys[i]);
    const std::string path = file <= postings ? named
                             : file <= sorted ? directory_of(named)
                                              : work_directory(run, file);
    ZRFATTR attributes;
    if (zrufgatr(run.api, path, no_slot, Attribute::size | Attribute::device, attributes) != 0)
      return std::nullopt;
    space.places_[i] = {path, attributes.device, attributes.size};
  }
  return space;
}

std::optional<IndexFile> FreeSpace::zrispchk(std::int64_t in_work_files, std::int64_t more) {
  const std::int64_t all = in_work_files + more;
  if (all < smallest_checked || all <= approved_) return std::nullopt;
  // While there is room to spare, the file systems need not be asked for every document.
  if (zrfilfit(in_work_files, more + spare_room)) return zrfilfit(in_work_files, more);
  approved_ = all + spare_room;
  return std::nullopt;
}

std::optional<IndexFile> FreeSpace::zrfilfit(std::int64_t in_work_files, std::int64_t more) const {
  const std::int64_t all = in_work_files + more;
  const auto if_apart = [&](IndexFile a, IndexFile b) {
    return place(a).device != place(b).device ? all : 0;
  };
  // The files that exist together at each stage of sorting, merging and updating.
  const std::vector<Need> stages[] = {
      {{sorted, all}, {first_work, more}},
      {{sorted, all}, {second_work, all}},
      {{first_work, more}, {second_work, all}},
      {{new_dictionary, place(dictionary).size + all},
       {new_postings, place(postings).size + all},
       {dictionary, if_apart(new_dictionary, dictionary)},
       {postings, if_apart(new_postings, postings)},
       {sorted, if_apart(sorted, first_work)}},
  };

  std::map<dev_t, std::int64_t> free_bytes;
  for (const Place& each : places_) {
    if (!free_bytes.contains(each.device))
      free_bytes[each.device] = file_system(api_).free_bytes(each.path);
  }
  for (const auto& stage : stages) {
    std::map<dev_t, std::int64_t> needed;
    for (const auto [file, bytes] : stage) {
      const dev_t device = place(file).device;
      if (free_bytes[device] >= 0 && (needed[device] += bytes) > free_bytes[device]) return file;
    }
  }
  return std::nullopt;
}

std::string FreeSpace::directory(IndexFile file) const {
  std::string path = file <= postings ? directory_of(place(file).path) : place(file).path;
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

std::int64_t FreeSpace::free_bytes(IndexFile file) const {
  return file_system(api_).free_bytes(place(file).path);
}

void zrispsum(const IndexRun& run) {
  const ErrorKeeper keeper(run.api);
  run.log.print("\n");
  run.log.note(IndexMessage::summary_head);
  run.log.note(IndexMessage::summary_rule);
  for (const auto key : std::span(keys).first(static_cast<std::size_t>(first_work))) {
    const std::string& path = run.key(key);
    if (const auto size = file_size(run.api, path)) {
      run.log.print("    %s %s %s  %s\n", key, column(*size),
                    column(file_system(run.api).free_bytes(path)), path);
    }
  }
  run.log.print("\n");
}

}  // namespace orvex
