// What the control sequences in a document mean to the index-time network.
//
//   CSI a;b:c s   the zones of what follows; 0 is the field's own
//   CSI p v       modes: whether words are emitted and counted, numeric values, literal words
//   CSI p ' v     hides and shows text
//   CSI n + v     a gap of n positions
//   CSI n # v     n bytes that are not text
//   CSI # y       a break between words
//   CSI $ H, I, a a blank, a hyphen, a soft break
//   CSI $ K       the end of the text
//   CSI ... & x   a position mark

#include <algorithm>

#include "engine/base/text.h"
#include "engine/store/text/control_sequences.h"
#include "engine/store/text/document_scanner.h"

namespace orvex {
namespace {

using enum CharClass;

constexpr std::size_t longest_sequence_part = 250;
constexpr std::size_t most_zones = 124;
constexpr std::int32_t most_bytes_skipped = 65520;
constexpr std::int32_t default_gap = 1000;
constexpr std::int32_t widest_gap = 65000;

enum Mode {
  plain_words = 0,
  words_off = 1,
  words_on = 2,
  uncounted = 3,
  counted = 4,
  values_off = 7,
  values_on = 8,
  literal_off = 11,
  literal_on = 12,
};

void append_bounded(std::string& text, int byte) {
  if (text.size() < longest_sequence_part) text += static_cast<char>(byte);
}

std::int32_t take_number(std::string_view& text) {
  std::int32_t value = 0;
  text.remove_prefix(zrufscnl(text, "", value));
  return value;
}

/// Calls `visit` with each parameter's text. No parameter at all counts as one that is empty.
template <typename Visit>
void for_each_parameter(std::string_view parameters, Visit visit) {
  do {
    const std::string_view parameter = parameters.substr(0, parameters.find(';'));
    parameters.remove_prefix(parameter.size());
    visit(parameter);
  } while (take_prefix(parameters, ';'));
}

}  // namespace

/// Reads the sequence that the current character introduces. Afterwards the current character is
/// what the sequence stands for, or the one after a sequence that stands for nothing.
void DocumentScanner::read_sequence() {
  const ClassTable& outside = *classes_;
  use_classes(tables_.classes);
  parameters_.clear();
  intermediates_.clear();
  const bool began_with_csi = current_.byte == csi;
  advance_carefully();
  const bool is_control_sequence = began_with_csi || current_.byte == '[';
  if (is_control_sequence) {
    if (!began_with_csi) advance_carefully();
    read_control_sequence();
  } else {
    read_escape_sequence();
  }
  use_classes(outside);
  if (is_control_sequence && current_.type != end_of_input) current_.type = zricfseq();
  if (current_.type == ignored) advance_carefully();
}

void DocumentScanner::read_escape_sequence() {
  if (control::spells_c1(current_.byte)) {
    const int byte = control::c1_spelled_by(current_.byte);
    current_ = {byte, tables_.classes[byte]};
    return;
  }
  while (control::is_intermediate(current_.byte)) advance_carefully();
  if (control::is_escape_final(current_.byte)) current_.type = control_function;
}

void DocumentScanner::read_control_sequence() {
  for (; control::is_parameter(current_.byte); advance_carefully()) {
    append_bounded(parameters_, current_.byte);
  }
  for (; control::is_intermediate(current_.byte); advance_carefully()) {
    append_bounded(intermediates_, current_.byte);
  }
  while (current_.type != end_of_input && !control::is_final(current_.byte)) advance_carefully();
}

std::vector<std::int32_t> DocumentScanner::parameter_values() const {
  std::vector<std::int32_t> values;
  for_each_parameter(parameters_,
                     [&](std::string_view text) { values.push_back(take_number(text)); });
  return values;
}

/// Interprets a complete sequence and gives the class of its final byte. What must wait until the
/// word before it has been emitted is left to `zricfact`.
CharClass DocumentScanner::zricfseq() {
  const int final_byte = current_.byte;
  if (intermediates_.empty()) return is_one_of(final_byte, "sv") ? pending_action : ignored;
  if (intermediates_ == "$") return interpret_special_character();
  if (intermediates_ == "#" && final_byte == 'y') return white_space;
  if (intermediates_ == "&" && field_.marks) {
    field_.marks->zricmpmk(parameters_, std::min<std::int64_t>(position_, highest_position));
  }
  if (final_byte != 'v') return ignored;
  if (intermediates_ == "+") return pending_action;
  for (const auto value : parameter_values()) {
    if (intermediates_ == "#") {
      for (auto n = std::min(value, most_bytes_skipped); n > 0; --n) zrfgetc(text_);
    } else if (intermediates_ == "'" &&
               (value == plain_words || value == words_on || value == uncounted)) {
      use_classes(value == uncounted ? tables_.control_classes : tables_.classes);
      modes_.increment = value == uncounted ? 0 : 1;
    }
  }
  return ignored;
}

CharClass DocumentScanner::interpret_special_character() {
  const int final_byte = current_.byte;
  if (final_byte == 's') return pending_action;
  if (final_byte == 'K' && parameter_values().front() == 0) {
    stopped_ = true;
    return end_of_input;
  }
  if (!parameters_.empty()) return ignored;
  if (final_byte == 'H') return white_space;
  if (final_byte == 'a') return soft_break;
  if (final_byte != 'I') return ignored;
  current_.byte = '-';
  return tables_.classes['-'];
}

/// Performs the pending action of the last sequence.
void DocumentScanner::zricfact() {
  if (intermediates_ == "+") {
    for (const auto gap : parameter_values())
      position_ += gap > 0 ? std::min(gap, widest_gap) : default_gap;
  } else if (intermediates_.empty() && current_.byte == 's') {
    select_zones();
  } else if (intermediates_.empty()) {
    for (const auto mode : parameter_values()) set_mode(mode);
  }
}

void DocumentScanner::select_zones() {
  zones_.clear();
  const auto add = [this](Zone zone) {
    if (zones_.size() < most_zones && std::ranges::find(zones_, zone) == zones_.end()) {
      zones_.push_back(zone);
    }
  };
  for_each_parameter(parameters_, [&](std::string_view text) {
    const std::int32_t low = take_number(text);
    const std::int32_t high = take_prefix(text, ':') ? take_number(text) : low;
    if (low == 0 && high == 0) add(field_.zone);
    if (low < zones::text || high > highest_zone_) return;
    for (auto zone = low; zone <= high && zones_.size() < most_zones; ++zone) add(zone);
  });
}

void DocumentScanner::set_mode(int parameter) {
  switch (parameter) {
    case plain_words:
      modes_ = {};
      break;
    case words_off:
      modes_.emit_words = false;
      break;
    case words_on:
    case uncounted:
      modes_.emit_words = parameter == words_on;
      modes_.increment = parameter == words_on ? 1 : 0;
      break;
    case counted:
      modes_.increment = 1;
      break;
    case values_off:
    case values_on:
      modes_.emit_values = parameter == values_on;
      break;
    case literal_off:
    case literal_on:
      modes_.literal = parameter == literal_on;
      break;
    default:
      break;
  }
}

}  // namespace orvex
