/*
 * Turns the literal text inside an open operator into something the query tree can use. zrqlitrl
 * picks the reader by the kind of the innermost open node: number words and ranges become word
 * look-ups, a stored list is read into the node itself, and the two settings change ParserState
 * without adding an operand. Returning false ends the parse, so literals that are merely ignored
 * return true. zrqdtwcr builds the same kind of range with no literal, once the whole query has
 * been read.
 */
#include "engine/search/query/literals.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/search/failure.h"
#include "engine/store/configuration.h"

namespace orvex {
namespace {

using enum NodeKind;

constexpr Site second_literal_site{287};
constexpr Site stored_list_site{327};

// Without FileNamesConfined every name passes. With it "a/b" is refused and "b" is accepted.
bool may_name(ZRAPIH* api, std::string_view file) {
  return !api->state.find<FileNamesConfined>() || file.find('/') == std::string_view::npos;
}

// A thesaurus or rule file that is not there is no error.
std::optional<std::string> path_of(ZRAPIH* api, const std::string& name) {
  ZRCFGLOC location;
  const bool found = !name.empty() && may_name(api, name) && zrfgsl(api, name, location) == 0;
  zrecall(api);
  return found ? std::optional(location.path) : std::nullopt;
}

// Makes a thesaurus the active one.
bool zrqthadd(ParserState& state, const std::string& name) {
  const auto path = path_of(state.api, name);
  if (path) state.thesaurus = Thesaurus::open(state.api, *path);
  // A name that leads to no file succeeds and keeps the thesaurus already active. Only a file that
  // was found but did not open fails.
  return !path || state.thesaurus.has_value();
}

// The first literal names the lemma rules, and a later one gives their level.
bool zrqlmadd(ParserState& state, const std::string& text, bool is_first) {
  if (!is_first) {
    // The level is dropped when no rules are loaded, as after a first literal whose file was not
    // found.
    if (state.lemmatizer) state.lemmatizer->set_level(text);
    return true;
  }
  const auto path = path_of(state.api, text);
  if (path) state.lemmatizer = Lemmatizer::zrqlopen(state.api, *path, state.tables);
  return state.lemmatizer || zregerr(state.api) == Error::none;
}

// Reads the stored list "id;path", where no path means the session store.
bool zrsbkopn(ParserState& state, std::string_view text) {
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) {
    return reject(state.api, Error::bad_argument, stored_list_site);
  }
  // Trailing blanks go first, then everything up to the semicolon: "12;lists  " gives "lists". The
  // semicolon is not a blank, so the trimmed text still contains it and the second substr stays in
  // range even for "12;".
  const std::string path(text.substr(0, text.find_last_not_of(' ') + 1).substr(semicolon + 1));
  if (!may_name(state.api, path)) return reject(state.api, Error::not_found, stored_list_site);
  std::int32_t id = 0;
  zrufscnl(text, "", id);
  ZRQNODE& list = *state.current().node;
  if (read_stored_list(state.api, path, id, state.part, list.stored) != 0) return false;
  list.documents = static_cast<std::int32_t>(list.stored.size());
  // The normaliser ends as the largest number of positions that one hit has.
  for (const StoredHit& hit : list.stored) {
    list.normaliser = std::max<std::uint32_t>(list.normaliser, hit.positions.size());
  }
  return true;
}

// A leading punctuation character, as in "$10 $20", is one that the words begin with.
bool add_number_words(ParserState& state, std::string text) {
  const bool has_prefix = !text.empty() && !is_digit(text.front()) && !is_letter(text.front());
  const std::string prefix = text.substr(0, has_prefix ? 1 : 0);
  // "$10 $20" becomes " 10  20", with "$" kept in prefix for the look-up. The replaced character
  // is read from that copy because text itself is being overwritten.
  if (has_prefix) std::ranges::replace(text, prefix.front(), ' ');
  return state.look_up({prefix, zrqstolv(text, state.tables.number_separators), state.tables});
}

// The values of a zone are the positions of one special word.
bool add_values(ParserState& state, const ZoneRanges& zones, ZRQNODE& comparison) {
  Node group = zrscrop(state.api, state.area, any_of);
  if (!group) return false;
  const auto look_up = [&](std::string_view word, const ZoneRanges& where) {
    return zrqtmadd(state.api, state.area, state.vocabulary, {word, "", state.tables}, where,
                    *group);
  };
  const ZoneRanges date_zone{{zones::date, zones::date}};
  // When the zones are exactly the date zone, the look-up of date_word below is enough. Zones that
  // include the date among others need both words.
  if (zones != date_zone && !look_up(value_word, zones)) return false;
  if (covers(zones, zones::date) && !look_up(date_word, date_zone)) return false;
  group->weight_once = true;
  comparison.zones = zones;
  // The range has one operand, so the new group replaces whatever was gathered before.
  comparison.children.clear();
  comparison.children.push_back(state.operators.finish({std::move(group), {}}));
  return true;
}

NumberRange dates_of(std::string_view text, char relation) {
  const std::int32_t date = zrudston(text, Date::number | Date::strict);
  // Both bounds are inclusive. A date of 0 sets no upper limit for '<', and for '>' it spans
  // everything.
  if (relation == '<') return {0, date == 0 ? last_date_number : date};
  return {date, relation == '>' ? last_date_number : date};
}

bool add_comparison(ParserState& state, std::string_view text) {
  const OpenOperator& open = state.current();
  if (open.intermediate != 0 && open.intermediate != '-') return true;
  open.node->bounds = open.intermediate == '-' ? zrqstolv(text, state.tables.number_separators)
                                               : dates_of(text, open.relation);
  return add_values(state, open.parameters.zones, *open.node);
}

}  // namespace

bool zrqlitrl(ParserState& state, const std::string& text) {
  OpenOperator& open = state.current();
  // Counted for every kind, because finish drops a range or a stored list that has taken no
  // literal.
  const bool is_first = open.literals++ == 0;
  switch (open.node->kind) {
    case any_of:
      return open.intermediate != '#' || add_number_words(state, text);
    case stored_list:
      return zrsbkopn(state, text);
    case thesaurus_setting:
      return zrqthadd(state, text);
    case lemma_setting:
      return zrqlmadd(state, text, is_first);
    case range:
      if (!is_first) zrserror(state.api, second_literal_site, number_of(Error::syntax));
      return is_first && add_comparison(state, text);
    default:
      return true;
  }
}

bool zrqdtwcr(ParserState& state, ZRQNODE& root) {
  const ResultOrder& order = state.order;
  const Zone zone = order.sort_zone != 0 ? order.sort_zone : zones::date;
  Node values = zrscrop(state.api, state.area, range);
  if (!values || !add_values(state, {{zone, zone}}, *values)) return false;
  values->weight = 0;
  values->orders_hits = true;
  // Ascending order limits the top and descending order the bottom. A descending sort with bound
  // 500 runs from 500 to last_date_number.
  if (order.sort_zone != 0) {
    (order.ascending ? values->bounds.high : values->bounds.low) = order.sort_bound;
  }
  // The count of 1 stands for a literal, without which finish would return null. Adding the node
  // directly, not through adopt, keeps it from being merged into a range of the query and losing
  // orders_hits.
  root.children.push_back(
      state.operators.finish({.node = std::move(values), .parameters = {}, .literals = 1}));
  return true;
}

}  // namespace orvex
