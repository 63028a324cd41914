#include "engine/store/text/document_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/base/text.h"
#include "engine/store/key_form.h"
#include "engine/store/text/control_sequences.h"

namespace orvex {
namespace {

using enum CharClass;

constexpr Site network_site{170};

bool is_word_character(CharClass type) { return type == letter || type == accent; }
bool is_digit_class(CharClass type) { return type == digit; }

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t top_bits = 0x8080808080808080;
constexpr std::uint64_t case_bits = ones * 0x20;

/// The top bit of each of the eight bytes that is an ASCII letter, of either case.
constexpr std::uint64_t ascii_letters_in(std::uint64_t bytes) {
  // In lower case, each byte lies between 'a' - 1 and 'z' + 1. Both sums stay within their byte.
  const std::uint64_t low = (bytes | case_bits) & ~top_bits;
  const std::uint64_t above_start = low + ones * (127 - ('a' - 1));
  const std::uint64_t below_end = ones * (127 + 'z' + 1) - low;
  return above_start & below_end & ~bytes & top_bits;
}

/// Copies the folded letters that begin `text`, at most `most` of them, and gives their number.
/// Where the table folds ASCII letters to upper case, eight bytes are looked at in one step, which
/// spares a branch for each letter of most words; otherwise or past them, one at a time.
std::ptrdiff_t take_letters(const std::uint8_t* text, std::ptrdiff_t most,
                            const std::uint8_t* letters, bool folds_ascii, char* out) {
  constexpr std::ptrdiff_t step = 8;
  std::ptrdiff_t length = 0;
  if (folds_ascii && std::endian::native == std::endian::little) {
    for (std::uint64_t bytes = 0; length + step <= most; length += step) {
      std::memcpy(&bytes, text + length, step);
      const std::uint64_t upper = bytes & ~case_bits;
      std::memcpy(out + length, &upper, step);
      const std::uint64_t found = ascii_letters_in(bytes);
      if (found != top_bits) {
        length += std::countr_zero(~found & top_bits) / 8;
        break;
      }
    }
  }
  for (; length < most; ++length) {
    const std::uint8_t folded = letters[text[length]];
    if (folded == 0) break;
    out[length] = static_cast<char>(folded);
  }
  return length;
}

}  // namespace

DocumentScanner::DocumentScanner(const ZRSTOPSET& set, Zone highest_zone, WordSink& sink)
    : set_(set), tables_(*set.tables), highest_zone_(highest_zone), sink_(sink) {
  make_plain_tables();
}

void DocumentScanner::make_plain_tables() {
  for (int byte = 0; byte < std::ssize(plain_bytes_); ++byte) {
    const PlainByte meaning = plain_bytes_[byte] = plain_meaning(byte);
    // A letter that folds to 0 is left to the careful way, which knows it for a letter.
    plain_letters_[byte] = meaning.is_letter ? tables_.folding[byte] : 0;
    plain_gaps_[byte] = meaning.is_gap ? 1 + meaning.width : 0;
  }
  folds_ascii_ = true;
  for (int byte = 0; byte < 0x80; ++byte) {
    if (ascii_letters_in(byte) != 0 && plain_letters_[byte] != (byte & ~0x20)) folds_ascii_ = false;
  }
}

DocumentScanner::PlainByte DocumentScanner::plain_meaning(int byte) const {
  if (byte == control::backspace || control::is_single_shift(byte)) return {};
  switch (const CharClass type = tables_.classes[byte]) {
    case letter:
      return {.is_letter = true};
    case blank:
    case white_space:
      return {.ends_word = true, .is_gap = true};
    case ignored:
    case accent:
    case soft_break:
    case introducer:
    case pending_action:
    case end_of_input:
      return {};
    case digit:
      return {.ends_word = true};
    default:
      const bool counts = tables_.punctuation.contains(type);
      return {.ends_word = type != word_joiner && type != any_joiner,
              .is_gap = counts || !tables_.lone_words.contains(type),
              .width = counts};
  }
}

void DocumentScanner::zriatfdi(const Field& field) {
  field_ = field;
  modes_ = {};
  zones_.assign(1, field.zone);
  position_ = field.start;
  stopped_ = failed_ = false;
  use_classes(tables_.classes);
}

void DocumentScanner::use_classes(const ClassTable& classes) {
  if (classes_ == &classes) return;
  classes_ = &classes;
  plain_classes_ = classes;
  for (const int byte : {control::backspace, control::single_shift_2, control::single_shift_3}) {
    plain_classes_[byte] = ignored;
  }
}

void DocumentScanner::advance() {
  const std::uint8_t* at = text_->current;
  if (text_->read_end - at >= 2 && at[1] != control::backspace && plain_classes_[*at] != ignored) {
    current_ = {*at, plain_classes_[*at]};
    ++text_->current;
  } else {
    advance_carefully();
  }
}

[[gnu::noinline]] void DocumentScanner::advance_carefully() {
  do {
    current_ = read_character();
  } while (current_.type == ignored);
}

DocumentScanner::Character DocumentScanner::read_character() {
  const int byte = zrfgetc(text_);
  if (byte == no_byte) return {};
  if (byte == control::backspace ||
      (control::is_underlining(byte) && zrfpbuf(text_) == control::backspace)) {
    zrfgetc(text_);
    return {byte, ignored};
  }
  if (!control::is_single_shift(byte)) return {byte, (*classes_)[byte]};
  const int shifted = zrfgetc(text_);
  if (shifted == no_byte) return {};
  const bool visible = classes_ == &tables_.classes && control::is_graphic(shifted);
  return {shifted, visible ? graphic : (*classes_)[byte]};
}

// All that a plain word takes becomes one function, whose state can then stay in registers.
[[gnu::flatten]] int DocumentScanner::zriatnet(ZRFILE& text) {
  text_ = &text;
  advance();
  while (current_.type != end_of_input && !failed_) scan_token();
  return failed_ ? -1 : 0;
}

void DocumentScanner::scan_token() {
  const CharClass type = current_.type;
  if (type == introducer) return read_sequence();
  if (type == pending_action) {
    zricfact();
  } else if (modes_.literal) {
    if (tables_.literal_characters.contains(type)) return scan_literal_word();
  } else if (is_word_character(type) || type == digit) {
    return scan_word();
  } else if (type != blank && type != white_space && type != soft_break) {
    pass_lone_character(current_);
  }
  if (!modes_.literal && classes_ == &tables_.classes) scan_plain_text();
  advance();
}

/// The short way, which nearly every byte of a collection takes: words of letters and the gaps
/// between them, straight from the stream's buffer. It stops before any token that is more.
void DocumentScanner::scan_plain_text() {
  // Locals, since a store into the word could change any member as far as the compiler knows.
  const std::uint8_t* const letters = plain_letters_.data();
  const std::uint8_t* const gaps = plain_gaps_.data();
  const std::uint8_t* const end = text_->read_end;
  const std::uint8_t* at = text_->current;
  // Only the byte after it tells whether a byte is underlining.
  const auto is_certain = [end](const std::uint8_t* byte) {
    return end - byte >= 2 && byte[1] != control::backspace;
  };
  while (!failed_) {
    const std::uint8_t* const gap_start = at;
    std::int64_t width = 0;
    for (std::uint8_t gap; at < end && (gap = gaps[*at]) != 0; ++at) width += gap;
    // A backspace is no gap, so a run of gaps ends at one. The last gap before it, or at the end
    // of the buffer, is left to the careful way when it could be underlining.
    if ((at == end || *at == control::backspace) && at != gap_start &&
        control::is_underlining(at[-1])) {
      --at;
      width -= gaps[*at];
    }
    width -= at - gap_start;
    position_ += width * modes_.increment;

    const std::ptrdiff_t most = std::min(end - at, std::ssize(word_));
    const std::ptrdiff_t length = take_letters(at, most, letters, folds_ascii_, word_.data());
    if (length == 0 || !is_certain(at + length) || !plain_bytes_[at[length]].ends_word) break;
    word_length_ = length;
    word_start_ = std::exchange(position_, position_ + length * modes_.increment);
    at += length;
    zrivcndo();
  }
  text_->current += at - text_->current;
}

void DocumentScanner::pass_lone_character(Character character) {
  if (tables_.punctuation.contains(character.type)) {
    position_ += modes_.increment;
  } else if (tables_.lone_words.contains(character.type)) {
    begin_word();
    append(character.byte);
    zrivcndo();
  }
}

/// Scans a word or a number. A joiner of any token can turn the one into the other.
void DocumentScanner::scan_word() {
  begin_word();
  bool in_number = current_.type == digit;
  for (bool goes_on = true; goes_on;) {
    const CharClass type = current_.type;
    if (in_number ? type == digit : is_word_character(type)) {
      take_run(in_number ? digit : letter);
    } else if (type == blank || type == white_space) {
      goes_on = false;
    } else if (type == introducer) {
      read_sequence();
    } else if (type == (in_number ? number_joiner : word_joiner)) {
      goes_on = joins(in_number ? is_digit_class : is_word_character);
    } else if (type == any_joiner) {
      goes_on = joins_anything();
      in_number = current_.type == digit;
    } else if (type == soft_break && !in_number) {
      pass_soft_break();
    } else {
      goes_on = false;
    }
  }
  zrivcndo();
  for (const Character joiner : joiners_) pass_lone_character(joiner);
  joiners_.clear();
}

/// Takes the current joiner into the word when a character that `continues` it comes next.
bool DocumentScanner::joins(bool (*continues)(CharClass)) {
  const Character joiner = current_;
  advance();
  pass_sequences();
  if (!continues(current_.type)) {
    joiners_.push_back(joiner);
    return false;
  }
  append(joiner.byte);
  return true;
}

bool DocumentScanner::joins_anything() {
  for (;; pass_sequences()) {
    if (current_.type == soft_break) pass_soft_break();
    if (current_.type != any_joiner) break;
    joiners_.push_back(current_);
    advance();
  }
  if (!is_word_character(current_.type) && current_.type != digit) return false;
  for (const Character joiner : joiners_) append(joiner.byte);
  joiners_.clear();
  return true;
}

void DocumentScanner::scan_literal_word() {
  begin_word();
  for (;; pass_sequences()) {
    if (current_.type != end_of_input && tables_.literal_characters.contains(current_.type)) {
      append(current_.byte);
      advance();
    } else if (current_.type == soft_break) {
      pass_soft_break();
    } else {
      return zrivcndo();
    }
  }
}

void DocumentScanner::pass_sequences() {
  while (current_.type == introducer) read_sequence();
}

/// A word broken at the end of a line goes on after the white space.
void DocumentScanner::pass_soft_break() {
  while (current_.type == soft_break || current_.type == blank || current_.type == white_space) {
    advance();
    pass_sequences();
  }
}

void DocumentScanner::begin_word() {
  word_length_ = 0;
  word_start_ = position_;
}

void DocumentScanner::append(int byte) {
  if (word_length_ < word_.size()) word_[word_length_++] = static_cast<char>(tables_.folding[byte]);
  position_ += modes_.increment;
}

/// Takes the current character and those of class `type` that follow it in the stream's buffer.
void DocumentScanner::take_run(CharClass type) {
  append(current_.byte);
  // Locals, since a store into the word could change any member as far as the compiler knows.
  const std::uint8_t* const first = text_->current;
  const std::uint8_t* const folding = tables_.folding.data();
  char* const out = word_.data() + word_length_;
  const std::size_t most = std::min(text_->unread().size(), word_.size() - word_length_);
  std::size_t count = 0;
  for (; count < most && plain_classes_[first[count]] == type; ++count) {
    out[count] = static_cast<char>(folding[first[count]]);
  }
  // The last one may be an underscore that was made a letter, and turn out to be underlining.
  if (count > 0 && control::is_underlining(first[count - 1])) --count;
  text_->current += count;
  word_length_ += count;
  position_ += static_cast<std::int64_t>(count) * modes_.increment;
  advance();
}

/// Emits the word, and in the mode for it the word's numeric value.
void DocumentScanner::zrivcndo() {
  const std::string_view word(word_.data(), word_length_);
  // A single shift can begin a word with the byte that ends the sort data.
  if (zones_.empty() || word.front() == KeyForm::end_mark) return;
  if (modes_.emit_words && !zruswis(set_, word)) send(word, word_start_);
  if (modes_.emit_values) emit_value(word);
}

[[gnu::noinline]] void DocumentScanner::emit_value(std::string_view word) {
  if (!is_digit(word.front())) {
    if (tables_.classes[static_cast<std::uint8_t>(word.front())] != digit) return;
    word.remove_prefix(1);
  }
  const std::string_view separators = tables_.number_separators;
  std::int32_t value = 0;
  zrufscnl(word, separators.substr(separators.empty() ? 0 : 1), value);
  const std::int32_t highest = highest_position - field_.base;
  send(value_word, value < 0 ? highest : std::min(value, highest));
}

void DocumentScanner::send(std::string_view word, std::int64_t position) {
  if (failed_) return;
  position += field_.base;
  if (position > highest_position) {
    failed_ = true;
    zreserr(text_->api, Error::too_long, network_site);
  } else {
    failed_ =
        sink_.zriscnd(zones_, word, {field_.document, static_cast<std::int32_t>(position)}) != 0;
  }
}

}  // namespace orvex
