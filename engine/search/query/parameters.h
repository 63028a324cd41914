// The parameters of a query's control sequences: settings, zone ranges and the order of the hits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/dates.h"
#include "engine/store/occurrence.h"

namespace orvex {

/// One item of a parameter string: "last" or "first:last".
struct ParameterItem {
  std::optional<int> first;
  int last = 0;
};
std::vector<ParameterItem> parameter_items(std::string_view parameters);

struct ZoneRange {
  Zone low;
  Zone high;

  friend auto operator<=>(const ZoneRange&, const ZoneRange&) = default;
};
using ZoneRanges = std::vector<ZoneRange>;
bool covers(const ZoneRanges& ranges, Zone zone);

/// The scanner reads these bits as its mode word.
enum class TermMode : std::uint16_t {
  folding = 0x001,
  words = 0x004,
  possessives = 0x008,
  synonyms = 0x010,
  suffixes = 0x020,
  file_names = 0x040,
  literal = 0x080,
  lemmas = 0x100,
  plain_text = 0x400,
};
AVERIN_FLAG_BITS(TermMode);
inline constexpr auto word_modes = TermMode::folding | TermMode::words | TermMode::possessives;

/// The numbers by which the sequence "v" names settings.
enum class Setting {
  reset = 0,
  default_zone = 1,
  span = 2,
  window = 3,
  folding = 4,
  possessives = 5,
  lemma_level = 6,
  words = 7,
  word_modes = 8,
  introducer = 9,
  expansion = 10,
  literal_off = 11,
  literal_on = 12,
  plain_text = 14,
  or_mode = 15,
  and_mode = 16,
  not_mode = 17,
};

/// The settings in force inside an operator. Each starts from those of the one around it.
struct ZRQPARM {
  /// Changes a setting. Those that belong to the operator itself have no effect here.
  void zrqvpset(Setting setting, int value, Zone highest_zone);
  /// Adds the zones that an item of the sequence "s" names.
  void add_zones(ParameterItem item, Zone highest_zone);

  Flags<TermMode> mode = word_modes | TermMode::plain_text;
  int introducer = '\\';
  int span = 0;
  int window = 256;
  int lemma_level = 0;
  std::uint16_t pending_weight = 1;
  Zone default_zone = zones::text;
  ZoneRanges zones{{zones::text, zones::text}};
};

enum class RankMethod { none = 0, occurrences = 1, query_terms = 2, statistical = 3, weighted = 4 };

/// The order of the hits, from the sequence "$v".
struct ResultOrder {
  static constexpr int full_weight = 100;

  bool is_statistical() const { return method >= RankMethod::statistical; }
  bool has_key() const { return method != RankMethod::none || sort_zone != 0; }

  bool grouped = false;  ///< Collection by collection.
  RankMethod method = RankMethod::none;
  int method_weight = full_weight;
  std::int32_t least_rank = 0;
  Zone sort_zone = 0;
  bool ascending = false;
  std::int32_t sort_bound = 0;  ///< The last date when ascending, else the first.
};

/// Sets in `order` the keys  k [:value [:weight]] [<|> [bound]]  separated by ";". Any mistake
/// clears them all, the earlier ones too.
ResultOrder zrqraset(ResultOrder order, std::string_view parameters, Zone highest_zone);

struct NumberRange {
  std::int32_t low = 0;
  std::int32_t high = last_date_number;

  bool holds(std::int32_t value) const { return value >= low && value <= high; }
};

/// Reads "low high". `separators` is the decimal mark, then what may stand between digits.
NumberRange zrqstolv(std::string_view text, std::string_view separators);

}  // namespace orvex
