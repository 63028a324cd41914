/*
 * Turns the digits and punctuation of control sequences into settings, zones, hit order and number
 * ranges. parameter_items splits a string into items, which the methods of ZRQPARM take one at a
 * time, while zrqraset and zrqstolv read their text directly. Settings and zones are lenient and
 * bring large numbers within limits, but a mistake in the hit order discards all of it.
 */
#include "engine/search/query/parameters.h"

#include <algorithm>
#include <limits>

#include "engine/base/text.h"

namespace orvex {
namespace {

constexpr std::size_t most_zone_ranges = 20;
// Holds the place of a range that lies wholly above the highest zone, so that the list does not
// become empty, which is what an item of 1 asks for.
constexpr Zone unused_zone = 21;

int take_parameter(std::string_view& text) {
  constexpr int last_to_grow = 10000;
  constexpr int largest = 65530;
  int value = 0;
  for (; !text.empty() && is_digit(text.front()); text.remove_prefix(1)) {
    // Growth stops once the value passes 10000, so it cannot overflow, but the remaining digits
    // are still consumed: "1234567" gives 12345 and "99999" is cut to 65530. Text without a digit
    // gives 0.
    if (value <= last_to_grow) value = value * 10 + (text.front() - '0');
  }
  return std::min(value, largest);
}

struct OrderKey {
  enum Number { grouping = 1, ranking = 2, sorting = 3 };

  int number = 0;
  std::optional<std::int32_t> value;
  int weight = ResultOrder::full_weight;
  char relation = 0;
  std::optional<std::int32_t> bound;
};

std::optional<OrderKey> take_key(std::string_view& text) {
  OrderKey key{take_decimal(text).value_or(0)};
  if (take_prefix(text, ':')) {
    // "2:" sets the value to 0, whereas "2" leaves it unset and apply chooses the default. A
    // weight left out after its colon is also 0, and fails the check below.
    key.value = take_decimal(text).value_or(0);
    if (take_prefix(text, ':')) key.weight = take_decimal(text).value_or(0);
  }
  for (const char relation : {'<', '>'}) {
    if (key.relation == 0 && take_prefix(text, relation)) key.relation = relation;
  }
  if (key.relation != 0) key.bound = take_decimal(text);
  const bool valid = key.weight >= 1 && key.weight <= ResultOrder::full_weight &&
                     key.bound.value_or(0) <= last_date_number;
  return valid ? std::optional(key) : std::nullopt;
}

// Writes to order before checking, so on false the caller must throw order away.
bool apply(const OrderKey& key, Zone highest_zone, ResultOrder& order) {
  const std::int32_t value = key.value.value_or(key.number == OrderKey::sorting ? zones::date : 1);
  switch (key.number) {
    case OrderKey::grouping:
      order.grouped = value != 0;
      // Each key accepts only the relations that fit it: grouping refuses '>', ranking refuses '<'
      // because its bound is a least rank, and sorting takes both.
      return key.relation != '>';
    case OrderKey::ranking:
      order.method = static_cast<RankMethod>(value);
      order.method_weight = key.weight;
      order.least_rank = key.bound.value_or(0);
      return order.method <= RankMethod::weighted && key.relation != '<';
    case OrderKey::sorting:
      order.sort_zone = static_cast<Zone>(value);
      // Without a relation the sort is descending, from bound 0.
      order.ascending = key.relation == '<';
      order.sort_bound = key.bound.value_or(order.ascending ? last_date_number : 0);
      return value >= zones::first_date && value <= highest_zone;
    default:
      return false;
  }
}

}  // namespace

std::vector<ParameterItem> parameter_items(std::string_view parameters) {
  std::vector<ParameterItem> items;
  while (!parameters.empty()) {
    // "3:7" gives first 3 and last 7. In a longer chain the last two numbers win, so "1:2:3" gives
    // 2 and 3.
    ParameterItem item{std::nullopt, take_parameter(parameters)};
    while (take_prefix(parameters, ':')) item = {item.last, take_parameter(parameters)};
    // A stray character drops its own item and all that follow: "4;5x" yields only 4.
    if (!parameters.empty() && !take_prefix(parameters, ';')) break;
    items.push_back(item);
  }
  return items;
}

bool covers(const ZoneRanges& ranges, Zone zone) {
  return std::ranges::any_of(ranges,
                             [zone](ZoneRange it) { return zone >= it.low && zone <= it.high; });
}

void ZRQPARM::zrqvpset(Setting setting, int value, Zone highest_zone) {
  const bool on = value != 0;
  switch (setting) {
    case Setting::reset:
      *this = {};
      return;
    case Setting::default_zone:
      // Value 0 returns to the text zone. The zones in force are replaced, not extended.
      default_zone = on ? static_cast<Zone>(value) : zones::text;
      zones.clear();
      return add_zones({std::nullopt, default_zone}, highest_zone);
    case Setting::span:
      span = value;
      return;
    case Setting::window:
      window = value;
      return;
    case Setting::folding:
      return mode.set(TermMode::folding, on);
    case Setting::possessives:
      return mode.set(TermMode::possessives, on);
    case Setting::lemma_level:
      lemma_level = value;
      // Turning lemmas off again does not bring possessives back.
      if (on) mode.clear(TermMode::possessives);
      return mode.set(TermMode::lemmas, on);
    case Setting::words:
      return mode.set(TermMode::words, on);
    case Setting::word_modes:
      return mode.set(word_modes, on);
    case Setting::introducer:
      introducer = on ? value : '\\';
      return;
    case Setting::expansion:
      // Bit 1 is synonyms and bit 2 suffixes, so 3 turns on both and 0 neither.
      mode.set(TermMode::synonyms, (value & 1) != 0);
      mode.set(TermMode::suffixes, (value & 2) != 0);
      if (mode.has(TermMode::suffixes)) mode.clear(TermMode::possessives);
      return;
    case Setting::literal_off:
    case Setting::literal_on:
      return mode.set(TermMode::literal, setting == Setting::literal_on);
    case Setting::plain_text:
      return mode.set(TermMode::plain_text, on);
    default:
      return;
  }
}

void ZRQPARM::add_zones(ParameterItem item, Zone highest_zone) {
  if (item.last == 1) return zones.clear();
  if (zones.size() == most_zone_ranges) return;
  // 0 stands for the default zone, and a first that is absent or 0 repeats the last. The ends may
  // come in either order: 9:4 means 4 to 9.
  const int last = item.last == 0 ? default_zone : item.last;
  const int first = item.first.value_or(0) == 0 ? last : *item.first;
  const int low = std::max<int>(std::min(first, last), zones::lowest);
  const int high = std::min<int>(std::max({first, last, low}), highest_zone);
  zones.push_back(low > highest_zone ? ZoneRange{unused_zone, unused_zone}
                                     : ZoneRange{static_cast<Zone>(low), static_cast<Zone>(high)});
}

ResultOrder zrqraset(ResultOrder order, std::string_view parameters, Zone highest_zone) {
  int previous = 0;
  do {
    const auto key = take_key(parameters);
    // Keys must rise in number, so none can repeat, and nothing may follow ranking. "1;3" is
    // accepted, "2;3" and "3;1" are not.
    const bool in_turn = key && key->number > previous && previous != OrderKey::ranking;
    if (!in_turn || !apply(*key, highest_zone, order)) return {};
    previous = key->number;
  } while (take_prefix(parameters, ';'));
  return order;
}

NumberRange zrqstolv(std::string_view text, std::string_view separators) {
  // The min keeps substr in range when there are no separators at all.
  const std::string_view between_digits =
      separators.substr(std::min<std::size_t>(1, separators.size()));
  std::int32_t first = 0;
  text.remove_prefix(zrufscnl(text, between_digits, first));
  // Skips the fraction of the first number, so that in "10.50 20" the 50 is not taken for the
  // second.
  if (!separators.empty() && text.starts_with(separators.front())) {
    while (!text.empty() && (is_digit(text.front()) || is_one_of(text.front(), separators))) {
      text.remove_prefix(1);
    }
  }
  // What directly follows the first number parts it from the second: "10-20" is not 10 and -20.
  if (!text.empty()) text.remove_prefix(1);
  std::int32_t second = 0;
  const std::string_view read = text.substr(0, zrufscnl(text, between_digits, second));
  // Looks for digits because a value of 0 may have been written. "10" alone means 10 and up, and
  // "10 0" means 0 to 10.
  if (std::ranges::none_of(read, is_digit)) second = std::numeric_limits<std::int32_t>::max();
  return {std::max(std::min(first, second), 0), std::max({first, second, 0})};
}

}  // namespace orvex
