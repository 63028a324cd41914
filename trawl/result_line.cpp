/*
 * Turns a catalog record into the text line that stands for a hit. print_catalog_entry lets
 * describe pick title, path, synopsis and flags from the record's fields, then appends them in a
 * fixed order. The caller says through HitSource whether the product's rules apply, an answer it
 * can get from the list that read_ql_config loads.
 */
#include "trawl/result_line.h"

#include <algorithm>

#include "engine/base/paths.h"
#include "engine/base/text.h"
#include "platform/files.h"

namespace trawl {
namespace {

enum Field : orvex::FieldId {
  link_field = 65,
  synopsis_field = 66,
  path_field = 100,
  title_field = 110,
  description_field = 138,
  type_field = 140,
};

// Bits that are added up and printed as one decimal number: PostScript with a picture gives 2 +
// 128 = 130.
enum TypeFlag : unsigned {
  ascii = 1,
  postscript = 2,
  other_type = 4,
  frame = 8,
  interleaf = 16,
  has_description = 32,
  of_product = 64,
  picture = 128,
};

constexpr std::size_t longest_text = 255;
constexpr std::size_t longest_path = 1024;

unsigned flag_of_type(std::string_view type) {
  constexpr std::pair<std::string_view, TypeFlag> types[] = {{"ascii", ascii},
                                                             {"postscript", postscript},
                                                             {"frame", frame},
                                                             {"interleaf", interleaf},
                                                             {"picture", picture}};
  for (const auto& [name, flag] : types) {
    // Lowers the record's letters but not the table's, so names in the table must be in lower
    // case.
    if (std::ranges::equal(type, name, {}, orvex::to_lower)) return flag;
  }
  return other_type;
}

// The views point into the record's field values, so the record must outlive them.
struct Description {
  std::string_view title;
  std::string_view path;
  std::string_view synopsis;
  unsigned flags = 0;
};

Description describe(const orvex::ZRCREC& record, bool is_product) {
  Description found{.flags = is_product ? of_product : 0U};
  // When a field is repeated, the last value wins, but flags accumulate. Outside the product, link
  // and path fields compete for the path in the same way.
  for (const auto& field : record.fields) {
    const std::string_view value = field.value.c_str();
    if (field.id == link_field || (field.id == path_field && !is_product)) found.path = value;
    if (field.id == (is_product ? link_field : title_field))
      found.title = value.substr(0, longest_text);
    if (field.id == synopsis_field) found.synopsis = value.substr(0, longest_text);
    if (field.id == description_field) found.flags |= has_description;
    if (field.id == type_field) found.flags |= flag_of_type(value);
  }
  // A title that stands in for the path has already been cut to 255 bytes.
  if (found.path.empty()) found.path = found.title;
  return found;
}

// A document must not be able to forge fields or lines.
void append_field(std::string& out, std::string_view text) {
  for (const char c : text) out += c == '\a' || c == '\n' ? ' ' : c;
  out += '\a';
}

}  // namespace

ProductCollections ProductCollections::read_ql_config() {
  ProductCollections list;
  const auto home = orvex::zrugenv("AVERINHOME");
  const auto text = home ? platform::read_file(*home + "/text/quillon.cfg") : std::nullopt;
  for (const std::string& line : orvex::split_at(text.value_or(""), '\n')) {
    // Starts after the "#". On an empty line this finds nothing, and the next check ends the loop.
    const std::size_t name = line.find_first_not_of(" \t", 1);
    // The list ends at the first line that is not "# name": "# a", "other", "# b" gives just a.
    if (!line.starts_with('#') || line.size() < 2) break;
    if (name != std::string::npos) list.names_.push_back(line.substr(name));
  }
  return list;
}

bool ProductCollections::is_ql_coll(std::string_view name) const {
  return std::ranges::count(names_, name) > 0;
}

void print_catalog_entry(const orvex::ZRCREC& record, HitSource source, std::int32_t weight,
                         std::string& out) {
  const Description found = describe(record, source.is_product);
  if (source.is_product && found.path.empty()) return;
  append_field(out, source.collection);
  append_field(out, found.title);
  append_field(out, found.path.substr(0, longest_path));
  append_field(out, found.synopsis);
  append_field(out, std::to_string(record.header ? record.header->modified : 0));
  append_field(out, std::to_string(weight));
  out += std::to_string(found.flags);
  out += '\n';
}

}  // namespace trawl
