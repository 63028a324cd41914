/*
 * Builds the catalog records for a directory whose documents come in several types, and compares
 * such records with stored ones. The directory walk hands each file to a visitor, which sorts it
 * by name under an id or among the other files; records are made only once the walk is over.
 * Identity and agreement are read back from the same title, type and header fields that the
 * records are given here, so both sides must change together.
 */
#include "admin/indexing/typed_layout.h"

#include <algorithm>
#include <iostream>
#include <map>

#include "engine/base/paths.h"
#include "engine/base/record_file.h"
#include "engine/base/text.h"
#include "engine/index/check/default_fields.h"
#include "engine/index/check/directory_walk.h"

namespace admin {
namespace {

using namespace orvex;

constexpr FieldId description_field = 138;
constexpr FieldId type_field = 140;
constexpr std::string_view description = "desc";
constexpr std::array<std::string_view, 6> document_types{"ascii",     "postscript", "frame",
                                                         "interleaf", "binary",     "picture"};

struct TypedName {
  std::string id;
  std::string type;
  bool compressed;
};

// The id may hold dots itself: documents/rep.v2.ascii.Z loses its folder and its .Z, and is then
// split at the last dot into rep.v2 and ascii. A name that begins with a dot after its folder,
// such as documents/.ascii, is refused.
std::optional<TypedName> typed_name(std::string_view name) {
  const bool describes = take_prefix(name, "descriptions/");
  if (!describes && !take_prefix(name, "documents/")) return std::nullopt;
  const bool compressed = name.ends_with(".Z");
  if (compressed) name.remove_suffix(2);
  const std::size_t dot = name.rfind('.');
  if (dot == name.npos || name.starts_with('.')) return std::nullopt;
  const std::string_view type = name.substr(dot + 1);
  if (describes ? type != description : std::ranges::count(document_types, type) == 0)
    return std::nullopt;
  return TypedName{std::string(name.substr(0, dot)), std::string(type), compressed};
}

struct File {
  std::string name;
  ZRFATTR attributes;
};

/// An id's types, each with its file if that is not compressed.
using Forms = std::map<std::string, std::optional<File>, std::less<>>;

class Survey final : public DirectoryVisitor {
 public:
  Survey(ZRAPIH* api, const std::string& directory, const std::string& filters)
      : api_(api), directory_(directory), filters_(filters), acceptance_(api) {}

  Then visit(const std::string& path, const ZRFATTR& attributes) override {
    if (attributes.flags.has(Attribute::directory))
      return acceptance_.takes_directory(path) ? Then::descend : Then::go_on;
    if (!attributes.flags.has(Attribute::regular)) return Then::go_on;
    // This relies on the directory ending in its slash; otherwise the names would begin with one
    // and match neither folder.
    File file{path.substr(directory_.size()), attributes};
    if (const auto typed = typed_name(file.name)) {
      // The entry is made for a compressed file too, so that its type is still listed, but it
      // holds no file. If x.ascii and x.ascii.Z both exist, the plain one is kept whichever comes
      // first.
      auto& form = ids_[typed->id][typed->type];
      if (!typed->compressed) form = std::move(file);
    } else {
      others_.push_back(std::move(file));
    }
    return Then::go_on;
  }

  // Only stored, because whether it is reported depends on whether the walk finds any id.
  void path_too_long(const std::string& path) override { too_long_.push_back(path); }

  std::vector<ZRCREC> records() const {
    std::vector<ZRCREC> records;
    if (ids_.empty()) return records;
    for (const auto& path : too_long_)
      std::cerr << "averin-admin: The path " << path << " is too long.\n";
    for (const auto& [id, forms] : ids_) records.push_back(record_of(id, forms));
    for (const File& file : others_) {
      if (!acceptance_.zrflchk(directory_ + file.name, filters_)) continue;
      records.push_back({.header = header_of(file, filters_),
                         .fields = zrcdffld(api_, file.name, ".", file.attributes)});
    }
    return records;
  }

 private:
  static ZRCHDR header_of(const File& file, const std::string& filters) {
    return {.modified = static_cast<std::uint32_t>(file.attributes.modified),
            .name = file.name,
            .filters = filters};
  }

  /// No filter expands a compressed file. An id without any readable text is found by its name
  /// only.
  std::optional<ZRCHDR> text_of(const Forms& forms) const {
    // Tried in this order. If ascii exists only as a .Z beside a plain postscript file, the ascii
    // entry holds no file, so the postscript one is taken, with its own filter in place of the
    // collection's.
    const std::pair<std::string_view, std::string> sources[] = {
        {"ascii", filters_}, {description, filters_}, {"postscript", "ps"}};
    for (const auto& [type, filters] : sources) {
      const auto form = forms.find(type);
      if (form != forms.end() && form->second) return header_of(*form->second, filters);
    }
    return std::nullopt;
  }

  ZRCREC record_of(const std::string& id, const Forms& forms) const {
    ZRCREC record{.header = text_of(forms), .fields = {{field::title, id}}};
    if (record.header) record.fields.push_back({field::path, record.header->name});
    // The map yields the types in sorted order, so the type lists of two records can be compared
    // element by element.
    for (const auto& [type, file] : forms)
      record.fields.push_back({type == description ? description_field : type_field, type});
    return record;
  }

  ZRAPIH* api_;
  const std::string& directory_;
  const std::string& filters_;
  const Acceptance acceptance_;
  std::map<std::string, Forms> ids_;
  std::vector<File> others_;
  std::vector<std::string> too_long_;
};

std::vector<std::string> types_of(const ZRCREC& record) {
  std::vector<std::string> types;
  for (const ZRCFLD& field : record.fields) {
    if (field.id == description_field || field.id == type_field) types.push_back(field.value);
  }
  return types;
}

}  // namespace

std::vector<ZRCREC> typed_records(ZRAPIH* api, const std::string& directory,
                                  const std::string& filters) {
  const auto has = [&](std::string_view folder) {
    ZRFATTR unused;
    return zrufgatr(api, joined_path(directory, folder), no_slot, {}, unused) == 0;
  };
  Survey survey(api, directory, filters);
  if (has("documents") || has("descriptions")) zruttw(api, directory, survey);
  return survey.records();
}

std::string identity_of(const ZRCREC& record) {
  const ZRCFLD* title = find_field(record, field::title);
  // A title alone does not decide it; the record must also list types. The prefixes keep an id
  // apart from a file of the same name.
  if (title && !types_of(record).empty()) return "id " + title->value;
  return record.header ? "file " + record.header->name : "";
}

// Modification times are left out, so a file that only became newer does not make its record
// disagree. Two records without a header have equal sources.
bool agrees(const ZRCREC& stored, const ZRCREC& wanted) {
  const auto source = [](const ZRCREC& record) {
    return record.header ? std::optional(std::pair(record.header->name, record.header->filters))
                         : std::nullopt;
  };
  return source(stored) == source(wanted) && types_of(stored) == types_of(wanted);
}

}  // namespace admin
