// What a filter supplies, and the table of those that are built in.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/stream.h"

namespace orvex {

enum class FilterFlag : int {
  reads_file = 1,  ///< It must be the innermost layer.
  no_saved_position = 2,
};
AVERIN_FLAG_BITS(FilterFlag);

/// The most that an info operation may ask for its buffer or its position words.
inline constexpr std::size_t largest_filter_area = 65535;

/// The layer that a filter needs. Its info operation may change the first five.
struct ZRFDESC {
  Flags<FilterFlag> flags;
  int buffer_size = filter_buffer_size;
  int position_words = 1;
  int state_size = 0;  ///< This and the next are areas for external filters.
  int extra_size = 0;
  int inner_words = 0;
  int option = 0;  ///< A `ChainPurpose`.
};

/// One layer of the chain being opened.
struct FilterCall {
  ZRAPIH* api;
  const std::string& parent;  ///< The document's path.
  std::string_view text;      ///< From the filter's name to the end of the list.
  ZRFDESC layer;

  ZRFILE::Shape shape() const;
  /// The text up to the next filter or the argument: the name and its options.
  std::string_view own_text() const { return text.substr(0, text.find_first_of(":!")); }
  /// What follows the list's first "!".
  bool has_argument() const { return text.find('!') != text.npos; }
  std::string_view argument() const {
    return has_argument() ? text.substr(text.find('!') + 1) : "";
  }
};

/// Both give 0, or another value with the error set. The open operation puts its layer on top of
/// the chain opened so far.
using FilterInfo = int(FilterCall& call);
using FilterOpen = int(const FilterCall& call, Stream& chain);

struct FilterRow {
  std::string_view name;  ///< A "*" stands for any rest.
  FilterOpen* open;
  FilterInfo* info = nullptr;
};

extern const std::span<const FilterRow> zrfilttab;

/// Compares a table's name with the name that starts a filter text: -1, 0 or 1.
int zrfnmcmp(std::string_view name, std::string_view text);

/// A filter, built in or external. `info` may be empty.
struct Filter {
  std::function<FilterOpen> open;
  std::function<FilterInfo> info;
};

inline constexpr int filter_without_open = 1;
inline constexpr int filter_unknown = 2;

/// Looks up the filter that a text starts with. 0; one of the two results above, with
/// `unknown_filter`; or -1 when the external list or a library cannot be used.
int zrfvalid(ZRAPIH* api, std::string_view text, Filter& filter, bool external_first = false);

/// An entry point that does nothing.
int zrfiltfn();

}  // namespace orvex
