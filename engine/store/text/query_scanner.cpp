/*
 * Cuts a query into tokens on demand, looking one character ahead. next_byte takes injected bytes
 * before those of the stream, classify gives a byte its class and folds away backspaces and
 * escapes, and read_sequence turns a control sequence into one character whose class comes from
 * its final byte. By the mode and the class tables, zrqatnet picks the scan function that fills
 * token_. A character that belongs to the next token stays in current_ with used_ false, so that
 * flag must be right whenever a scan function returns.
 */
#include "engine/store/text/query_scanner.h"

#include "engine/base/text.h"
#include "engine/store/occurrence.h"
#include "engine/store/text/control_sequences.h"

namespace orvex {
namespace {

using enum CharClass;

// The listed letters are tested first, so that the comparison with 'p' settles what is left: 'm'
// and 'H' become control_function, while 'q' and '|' are ignored.
CharClass class_of_final(int byte) {
  if (is_one_of(byte, "prstuvxyz")) return operator_open;
  if (byte == '}') return operator_close;
  if (byte == 'w') return truncation;
  if (byte == '~') return hyphen;
  return byte < 'p' ? control_function : ignored;
}

// Bytes past the limit are dropped while the caller goes on consuming, so an overlong word stays
// one token with its tail cut off and does not break into two.
void append_bounded(std::string& text, int byte) {
  if (text.size() < longest_word) text += static_cast<char>(byte);
}

bool is_word_character(CharClass type) { return type == letter || type == accent; }

/// Where a word or number stands: the class of what it took last.
enum class TermState { word, number, after_word_joiner, after_number_joiner, after_any_joiner };

/// A word joiner or number joiner must be followed by more of the same kind of term.
std::optional<TermState> resume_after_joiner(TermState state, CharClass next) {
  // A truncation or end mark may follow a joiner. Something of the wrong kind, such as the space
  // after "dogs'", gives nullopt, and the term ends as a joined one.
  const bool ends_term = next == truncation || next == term_end;
  if (state == TermState::after_word_joiner) {
    return ends_term || is_word_character(next) ? std::optional(TermState::word) : std::nullopt;
  }
  return ends_term || next == digit ? std::optional(TermState::number) : std::nullopt;
}

/// The state after taking a character of class `next`, when the term takes it.
std::optional<TermState> continue_term(TermState state, CharClass next) {
  // An any_joiner is taken in whatever state and forgets whether letters or digits came before it.
  // With "_" and "/" in that class, "a_1/b" is one term, while "ab12" stops at the 1.
  if (next == any_joiner) return TermState::after_any_joiner;
  if (is_word_character(next) && state != TermState::number) return TermState::word;
  if (next == digit && state != TermState::word) return TermState::number;
  if (next == word_joiner && state == TermState::word) return TermState::after_word_joiner;
  if (next == number_joiner && state == TermState::number) return TermState::after_number_joiner;
  return std::nullopt;
}

}  // namespace

ZRQSCAN::ZRQSCAN(const ZRIVMTAB& tables, ZRFILE& query) : tables_(tables), query_(query) {}

int ZRQSCAN::zrqatnet() {
  for (;;) {
    const CharClass type = current_past_sequences().type;
    if (type == end_of_input) return 1;
    // The sequence fields are left alone, because looking for the next character may just have
    // filled them with the operator about to be delivered.
    token_.text.clear();
    token_.classes.clear();
    if (type == operator_open || type == operator_close) {
      use();
      return deliver(type == operator_open ? TokenKind::operator_open : TokenKind::operator_close);
    }
    if (mode & scan_mode::literal_phrases) {
      if (tables_.literal_characters.contains(type)) return deliver(scan_phrase());
    } else if (tables_.delimiters.contains(type)) {
      use();
      return deliver(TokenKind::delimiter);
    } else if (tables_.term_characters.contains(type)) {
      return deliver(scan_term());
    }
    use();
  }
}

void ZRQSCAN::inject(std::string_view text, std::string_view classes) {
  const auto push = [this](std::string_view bytes, std::string_view types) {
    for (std::size_t i = bytes.size(); i-- > 0;) {
      // The last element of pending_ is read first, so the bytes go in backwards. A byte without a
      // class goes in as ignored, which makes classify look it up; one with a class passes through
      // unchanged.
      pending_.push_back({static_cast<std::uint8_t>(bytes[i]),
                          i < types.size() ? static_cast<CharClass>(types[i]) : ignored});
    }
  };
  // What has been read ahead belongs after the new text. A sequence is spelled out again, since
  // sequences in that text will overwrite its parameters.
  if (!used_ && current_.ends_sequence) {
    push(static_cast<char>(csi) + token_.parameters + token_.intermediates + token_.final_byte, {});
  } else if (!used_ && current_.type != end_of_input) {
    pending_.push_back(current_);
  }
  // Done even at the end of the query, so that the end already seen is dropped and the new text is
  // read; stream_ended_ then brings the end back.
  use();
  push(text, classes);
}

int ZRQSCAN::deliver(TokenKind kind) {
  token_.kind = kind;
  return 0;
}

ZRQSCAN::Character ZRQSCAN::next_byte() {
  if (!pending_.empty()) {
    const Character next = pending_.back();
    pending_.pop_back();
    return next;
  }
  const int byte = stream_ended_ ? no_byte : zrfgetc(&query_);
  // A zero byte ends the query just as the stream's end does, and the flag keeps the stream from
  // being read again afterwards.
  stream_ended_ = byte <= 0;
  return stream_ended_ ? Character{no_byte, end_of_input} : Character{byte};
}

bool ZRQSCAN::take_byte(int expected) {
  const Character next = next_byte();
  if (next.byte != expected && next.type != end_of_input) pending_.push_back(next);
  return next.byte == expected;
}

CharClass ZRQSCAN::class_of(int byte) const {
  // The marks inside terms can also be written as the bytes with their class numbers.
  const auto mark = static_cast<CharClass>(byte);
  return mark == hyphen || mark == truncation || mark == wildcard ? mark : tables_.classes[byte];
}

ZRQSCAN::Character ZRQSCAN::classify(Character input, bool introducer_enabled) {
  if (input.type != ignored) return input;
  int byte = input.byte;
  // Inside the class, the bare name introducer is the member holding the typed character; the
  // character class has to be written CharClass::introducer.
  if (introducer_enabled && byte == introducer) {
    if (take_byte('C')) byte = csi;
    if (stream_ended_ && pending_.empty() && byte == introducer) return next_byte();
  }
  // The character before the backspace has been handed out already, so it stands, and the one
  // struck over it is dropped: x, backspace, o gives x.
  if (byte == control::backspace) {
    next_byte();
    return {};
  }
  if (byte == escape) {
    const Character next = next_byte();
    if (control::spells_c1(next.byte)) {
      byte = control::c1_spelled_by(next.byte);
    } else if (next.type != end_of_input) {
      pending_.push_back(next);
    }
  }
  // Underlining comes before the character it marks, so both bytes go and the next one stands.
  if (control::is_underlining(byte) && take_byte(control::backspace)) return {};
  if (control::is_single_shift(byte)) {
    const Character shifted = next_byte();
    if (shifted.type == end_of_input) return shifted;
    return {shifted.byte, control::is_graphic(shifted.byte) ? graphic : class_of(shifted.byte)};
  }
  return {byte, class_of(byte)};
}

ZRQSCAN::Character ZRQSCAN::read_character(bool introducer_enabled) {
  for (;;) {
    const Character next = classify(next_byte(), introducer_enabled);
    if (next.type != ignored) return next;
  }
}

const ZRQSCAN::Character& ZRQSCAN::current() {
  if (used_) current_ = read_character(true);
  used_ = false;
  return current_;
}

const ZRQSCAN::Character& ZRQSCAN::current_past_sequences() {
  while (current().type == CharClass::introducer) read_sequence();
  return current_;
}

/// Leaves the sequence's final byte as the current character, with the class that it stands for.
void ZRQSCAN::read_sequence() {
  const bool is_csi = current_.byte == csi;
  token_.parameters.clear();
  token_.intermediates.clear();
  current_ = read_character(false);
  for (; is_csi && control::is_parameter(current_.byte); current_ = read_character(false)) {
    append_bounded(token_.parameters, current_.byte);
  }
  for (; control::is_intermediate(current_.byte); current_ = read_character(false)) {
    append_bounded(token_.intermediates, current_.byte);
  }
  if (!is_csi) {
    if (control::is_escape_final(current_.byte)) current_.type = control_function;
    return;
  }
  while (current_.type != end_of_input && !control::is_final(current_.byte)) {
    current_ = read_character(true);
  }
  if (current_.type == end_of_input) return;
  // For CSI 1 $ u the token now holds "1", "$" and 'u', and the u stands as an operator_open.
  token_.final_byte = static_cast<char>(current_.byte);
  current_ = {current_.byte, class_of_final(current_.byte), true};
}

/// An operator ends a term but must still become a token of its own.
void ZRQSCAN::use_unless_operator() {
  if (current_.type != operator_open && current_.type != operator_close) use();
}

bool ZRQSCAN::at_mark(CharClass mark) const {
  return current_.type == mark || current_.byte == static_cast<int>(mark);
}

// CSI ! w has the class of truncation too, so callers must ask for the wildcard before they ask
// for truncation.
bool ZRQSCAN::at_wildcard() const {
  return at_mark(wildcard) || (current_.ends_sequence && current_.type == truncation &&
                               token_.intermediates.starts_with('!'));
}

void ZRQSCAN::append(int byte, CharClass type) {
  append_bounded(token_.text, byte);
  append_bounded(token_.classes, static_cast<int>(type));
  use();
}

void ZRQSCAN::take() { append(tables_.folding[current_.byte], current_.type); }

void ZRQSCAN::take_mark(CharClass mark) { append(static_cast<int>(mark), mark); }

TokenKind ZRQSCAN::scan_term() {
  // The order counts, since modes can be combined: literal text wins over the rest, and cutting by
  // character needs the words bit as well. One bit of literal_text or by_character is enough to
  // select it.
  if (mode & scan_mode::literal_text) return scan_literal();
  if (!(mode & scan_mode::words)) return scan_raw();
  if (mode & scan_mode::by_character) return scan_by_character();
  // A hyphen mark at the start has nothing before it to join, so it is read as an ordinary "-".
  if (at_mark(hyphen)) current_ = {'-', tables_.classes['-']};
  if (is_word_character(current_.type) || current_.type == digit) return scan_word_or_number();
  append(current_.byte, current_.type);
  return tables_.punctuation.contains(current_.type) ? TokenKind::punctuation
                                                     : TokenKind::joined_term;
}

TokenKind ZRQSCAN::scan_word_or_number() {
  auto state = current_.type == digit ? TermState::number : TermState::word;
  for (;;) {
    const CharClass type = current_past_sequences().type;
    if (state == TermState::after_word_joiner || state == TermState::after_number_joiner) {
      const auto resumed = resume_after_joiner(state, type);
      if (!resumed) return TokenKind::joined_term;
      state = *resumed;
    }
    if (const auto next = continue_term(state, type)) {
      take();
      state = *next;
    } else if (at_wildcard()) {
      take_mark(wildcard);
    } else if (at_mark(truncation)) {
      // The mark is left out of the text; the kind alone tells of it.
      use();
      return TokenKind::truncated_term;
    } else if (at_mark(hyphen)) {
      take_mark(hyphen);
      return TokenKind::joined_term;
    } else {
      // In "e-mail" the "-" could start a term itself, so E is a joined term, and the "-" stays
      // current for the next call. A space there would make E a simple term.
      const bool runs_on =
          state == TermState::after_any_joiner || tables_.term_characters.contains(type);
      return runs_on ? TokenKind::joined_term : TokenKind::simple_term;
    }
  }
}

TokenKind ZRQSCAN::scan_literal() {
  while (current().type != CharClass::introducer) {
    // Marked used before it is examined, so a blank or delimiter that ends the literal is
    // swallowed. current_ still holds the character, since use only sets a flag.
    use();
    const bool printable = current_.byte > ' ' && current_.byte <= '~';
    if (!printable || tables_.delimiters.contains(current_.type)) break;
    append_bounded(token_.text, current_.byte);
  }
  return TokenKind::literal;
}

TokenKind ZRQSCAN::scan_raw() {
  for (; current().type != CharClass::introducer && current_.type != end_of_input; use()) {
    append_bounded(token_.text, current_.byte);
  }
  return TokenKind::literal;
}

TokenKind ZRQSCAN::scan_by_character() {
  for (;;) {
    const CharClass type = current_past_sequences().type;
    if (at_wildcard()) {
      take_mark(wildcard);
    } else if (at_mark(truncation) || at_mark(term_end)) {
      take_mark(at_mark(truncation) ? truncation : term_end);
      return TokenKind::expandable_term;
    } else if (at_mark(hyphen)) {
      take_mark(hyphen);
    } else if (tables_.term_characters.contains(type)) {
      append(current_.byte, type);
    } else {
      // The space after "Run-on" is swallowed here, so no delimiter token follows; an operator
      // stays for the next call.
      use_unless_operator();
      return TokenKind::expandable_term;
    }
  }
}

TokenKind ZRQSCAN::scan_phrase() {
  for (;;) {
    if (tables_.literal_characters.contains(current_past_sequences().type)) {
      take();
    } else if (at_mark(hyphen)) {
      take_mark(hyphen);
      return TokenKind::joined_term;
    } else if (at_wildcard()) {
      take_mark(wildcard);
    } else {
      use_unless_operator();
      return at_mark(truncation) ? TokenKind::truncated_term : TokenKind::simple_term;
    }
  }
}

}  // namespace orvex
