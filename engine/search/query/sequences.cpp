/*
 * Turns the control sequences of a query into operators on the parser state's stack. zrqopnew
 * chooses by final byte, and then by intermediate character, which operator to open, and applies
 * the numbers only after opening it, so they act on the new operator and not on the one around it.
 * Some operators also switch the scanner's mode, because their content is a list id, a bound or a
 * file name rather than words. zrqopend closes the innermost closable operator and, if that one
 * loaded a thesaurus or lemmatizer, turns its use on in the operator that is then current.
 */
#include "engine/search/query/sequences.h"

#include <algorithm>

namespace orvex {
namespace {

using enum NodeKind;
using Items = std::vector<ParameterItem>;

constexpr int heaviest_weight = 1000;
// In this mode the scanner takes all up to the next sequence as one literal.
constexpr Flags<TermMode> raw_text{};

char first_of(std::string_view text) { return text.empty() ? '\0' : text.front(); }

// Of an AND or OR the first number is the mode, and a later one how many terms it keeps.
void set(ParserState& state, Setting setting, int value) {
  // For an AND or OR, best_terms also records whether the mode has been read. The first number
  // finds it unset, stores 0 and is taken as the mode; the next finds it set and becomes the
  // count. So 2 and then 5 means mode 2, keeping 5 terms. A NOT has no count, so there a later
  // number replaces the mode.
  OpenOperator& open = state.current();
  if (setting < Setting::or_mode || setting > Setting::not_mode) {
    open.parameters.zrqvpset(setting, value, state.highest_zone);
  } else if (open.best_terms && setting != Setting::not_mode) {
    open.best_terms = value;
  } else {
    open.best_terms = 0;
    const auto asked = static_cast<Combination>(value);
    // Without statistical ordering the mode is dropped and the node keeps the combination it was
    // opened with. Modes beyond p_norm are treated as strict.
    if (state.order.is_statistical()) {
      open.node->combination = asked > Combination::p_norm ? Combination::strict : asked;
    }
  }
}

bool open_with_setting(ParserState& state, NodeKind kind, Setting setting, const Items& items) {
  if (!state.operators.zrqopalc(kind)) return false;
  for (const ParameterItem item : items) set(state, setting, item.last);
  return true;
}

int last_number(const Items& items) { return items.empty() ? 0 : items.back().last; }

bool open_union(ParserState& state, char intermediate, const Items& items) {
  if (intermediate == '$') {
    // The lowest bit of the last number decides: 3 weighs the union once, 2 weighs it by child,
    // and so does a sequence without numbers.
    const bool once = (last_number(items) & 1) != 0;
    return state.operators.zrqopalc(any_of, once ? Weighing::once : Weighing::by_child);
  }
  if (intermediate != '+') return open_with_setting(state, any_of, Setting::or_mode, items);
  if (!state.operators.zrqopalc(filter)) return false;
  state.current().node->gives_positions = last_number(items) != 0;
  return true;
}

bool open_stored_list(ParserState& state, const Items& items) {
  if (!state.operators.zrqopalc(stored_list)) return false;
  // Just the value 1 asks for positions. The "0r" sequences that the preprocessor writes for its
  // temporary lists therefore give none.
  state.current().node->gives_positions = last_number(items) == 1;
  state.parameters().mode = raw_text;
  return true;
}

// The content is scanned as raw text and compared with the relation, which is the first character
// of the parameters and not a number.
bool open_comparison(ParserState& state, char relation, char intermediate) {
  // Two comparisons may share one close.
  if (state.current().node->kind == range && state.current().literals > 0) {
    state.operators.zrqopchk();
  }
  const bool opened = intermediate == '#' ? state.operators.zrqopalc(any_of, Weighing::once)
                                          : state.operators.zrqopalc(range);
  if (!opened) return false;
  state.current().relation = relation;
  state.current().intermediate = intermediate;
  state.parameters().mode = raw_text;
  return true;
}

bool open_zones_or_weight(ParserState& state, char intermediate, const Items& items) {
  if (!state.operators.zrqopalc(placeholder)) return false;
  ZRQPARM& parameters = state.parameters();
  if (intermediate == '$') {
    // A weight of 2500 is cut to 1000. Without a number the pending weight stays as it is.
    if (!items.empty()) parameters.pending_weight = std::min(last_number(items), heaviest_weight);
    return true;
  }
  // New zones replace the current ones instead of adding to them. A sequence without numbers still
  // passes one default item to add_zones.
  parameters.zones.clear();
  for (const ParameterItem item : items) parameters.add_zones(item, state.highest_zone);
  if (items.empty()) parameters.add_zones({}, state.highest_zone);
  return true;
}

bool open_file_setting(ParserState& state, NodeKind kind) {
  // The old file is dropped before the new name is read, so if the new one is not loaded none is
  // in force, and zrqopend then leaves the settings alone.
  if (kind == thesaurus_setting) state.thesaurus.reset();
  if (kind == lemma_setting) state.lemmatizer.reset();
  if (!state.operators.zrqopalc(kind)) return false;
  state.parameters().mode = TermMode::file_names;
  return true;
}

bool open_settings(ParserState& state, char intermediate, std::string_view parameters) {
  if (intermediate == '"') return open_file_setting(state, thesaurus_setting);
  if (intermediate == '!') return open_file_setting(state, lemma_setting);
  if (!state.operators.zrqopalc(placeholder)) return false;
  // The order belongs to the whole parser state, not to an operator, so closing this placeholder
  // does not bring the former order back.
  if (intermediate == '$') state.order = zrqraset(state.order, parameters, state.highest_zone);
  if (intermediate != 0) return true;
  // With two numbers the first names the setting and the second is its value: 4 and 2 give setting
  // 4 the value 2. A single 4 gives it the value 0.
  for (const ParameterItem item : parameter_items(parameters)) {
    set(state, static_cast<Setting>(item.first.value_or(item.last)), item.first ? item.last : 0);
  }
  return true;
}

}  // namespace

bool zrqopnew(ParserState& state, const QueryToken& token) {
  const char intermediate = first_of(token.intermediates);
  const Items items = parameter_items(token.parameters);
  switch (token.final_byte) {
    case 't':
      return open_with_setting(state, all_of, Setting::and_mode, items);
    case 'x':
      return open_with_setting(state, negation, Setting::not_mode, items);
    case 'p':
      return open_with_setting(state, phrase, Setting::span, items);
    case 'y':
      return open_with_setting(state, near, Setting::window, items);
    case 'u':
      return open_union(state, intermediate, items);
    case 'r':
      return open_stored_list(state, items);
    case 'z':
      return open_comparison(state, first_of(token.parameters), intermediate);
    case 's':
      return open_zones_or_weight(state, intermediate, items);
    default:
      return open_settings(state, intermediate, token.parameters);
  }
}

void zrqopend(ParserState& state) {
  constexpr int synonyms_only = 1;
  constexpr int synonyms_and_suffixes = 3;
  // Read before the close, since afterwards the current operator is another one.
  const NodeKind kind = state.operators.innermost_closable().node->kind;
  state.operators.zrqopchk();
  if (kind == thesaurus_setting && state.thesaurus) {
    // Suffix alternatives are added only while no lemma level is set: the value is 1 with lemmas
    // and 3 without. As the operator is already closed, the setting goes to the one that
    // surrounded it.
    const bool has_lemmas = state.parameters().lemma_level != 0;
    set(state, Setting::expansion, has_lemmas ? synonyms_only : synonyms_and_suffixes);
  }
  if (kind == lemma_setting && state.lemmatizer) set(state, Setting::lemma_level, 1);
}

}  // namespace orvex
