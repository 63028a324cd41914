/*
 * Builds the fields of a new catalog record from a path and its file attributes, and finds or
 * replaces single fields in a record. A directory gets its inode alone, which can later be
 * compared with the directory on the disk; a file gets title, owner and path. Owner names are kept
 * in the state of the API handle, so each user id is looked up once per handle.
 */
#include "engine/index/check/default_fields.h"

#include <algorithm>
#include <map>

#include "engine/base/text.h"

namespace orvex {
namespace {

/// Asking the password database can mean asking the network.
struct OwnerNames {
  // An empty value means that the id was looked up and has no name, which saves asking again.
  std::map<uid_t, std::optional<std::string>> known;
};

std::string_view path_below(std::string_view path, std::string_view directory) {
  if (const auto wildcard = directory.find_first_of("*?"); wildcard != directory.npos) {
    directory = directory.substr(0, directory.rfind('/', wildcard) + 1);
  }
  take_prefix(directory, "./");
  if (directory.ends_with('/')) directory.remove_suffix(1);
  std::string_view rest = path;
  return !directory.empty() && take_prefix(rest, directory) && take_prefix(rest, '/') ? rest : path;
}

}  // namespace

ZRCFLD inode_field(const ZRFATTR& directory) {
  return {field::inode, std::to_string(directory.inode)};
}

std::optional<ZRCFLD> owner_field(ZRAPIH* api, const ZRFATTR& file) {
  if (!file.flags.has(Attribute::owner)) return std::nullopt;
  const auto [entry, is_new] = api->state.get<OwnerNames>().known.try_emplace(file.owner);
  if (is_new) entry->second = zrugfoog(file.owner);
  if (!entry->second) return std::nullopt;
  return ZRCFLD{field::owner, *entry->second};
}

std::vector<ZRCFLD> zrcdffld(ZRAPIH* api, std::string_view path, std::string_view directory,
                             const ZRFATTR& file) {
  if (file.flags.has(Attribute::directory)) return {inode_field(file)};
  std::vector<ZRCFLD> fields{{field::title, std::string(path.substr(path.rfind('/') + 1))}};
  if (auto owner = owner_field(api, file)) fields.push_back(std::move(*owner));
  fields.push_back({field::path, std::string(path_below(path, directory))});
  return fields;
}

bool zrcnino(const ZRCREC& record, const ZRFATTR& directory) {
  const ZRCFLD* stored = find_field(record, field::inode);
  return stored && stored->value == inode_field(directory).value;
}

// The pointer leads into the record's own fields, and holds only until that vector changes.
const ZRCFLD* find_field(const ZRCREC& record, FieldId id) {
  const auto found = std::ranges::find(record.fields, id, &ZRCFLD::id);
  return found == record.fields.end() ? nullptr : &*found;
}

void put_field(ZRCREC& record, const ZRCFLD& field) {
  const auto found = std::ranges::find(record.fields, field.id, &ZRCFLD::id);
  if (found == record.fields.end()) return record.fields.push_back(field);
  *found = field;
}

}  // namespace orvex
