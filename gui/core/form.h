// What the search form holds, as a plain value, and which collections that names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/protocol/records.h"

namespace gui {

inline constexpr int entire_document_zone = 32;
inline constexpr int document_id_zone = 110;
constexpr bool is_date_zone(int zone) { return zone >= 27 && zone <= 31; }

/// A row's scope is a collection's name or one of these words, in the user's language.
std::string selected_scope();
std::string all_scope();

enum class QueryMode { basic, extended };

/// How a row is joined to the one above it.
enum class Join { both, either, but_not };

/// Where a row searches.
struct Field {
  std::string label;  ///< As the form shows it: "(selected) entire doc".
  std::string scope;
  int zone = 0;  ///< 0 counts as the entire document.

  bool operator==(const Field&) const = default;
};

struct QueryRow {
  Join join = Join::both;
  std::string text;
  Field field;

  bool operator==(const QueryRow&) const = default;
};

inline constexpr std::size_t row_count = 4;

struct Form {
  std::string dataset;
  QueryMode mode = QueryMode::basic;
  std::uint32_t selection = 0;  ///< Bit n: the dataset's collection n is checked.
  std::array<QueryRow, row_count> rows;

  std::size_t rows_in_use() const { return mode == QueryMode::basic ? 1 : row_count; }
  bool is_blank() const;

  bool operator==(const Form&) const = default;
};

struct Collection {
  struct Zone {
    std::string label;
    int number = 0;
  };

  std::string name;
  std::string full_name;
  std::vector<Zone> zones;

  std::string label() const { return full_name + " (" + name + ")"; }
};

using Collections = std::vector<Collection>;
using Names = std::vector<std::string>;

Collections collections_of(const okv::Dataset& dataset);

Names get_selected_collections(const Collections& collections, std::uint32_t selection);
/// The collections that the filled rows name.
Names get_cnames(const Form& form, const Collections& collections);
/// A collection's full name; for a stranger, its name.
std::string get_full_cname(const Collections& collections, const std::string& name);
/// A scope from a saved search: itself if it means something here, else empty.
std::string lookup_cname(const Collections& collections, const std::string& scope);

}  // namespace gui
