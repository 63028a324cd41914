// The query-time network: cuts query text into tokens, one at a time, by the character classes
// with which the collection's documents were cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/stream.h"
#include "engine/store/text/character_classes.h"

namespace orvex {

enum class TokenKind {
  truncated_term = 0,
  delimiter = 1,
  /// A term cut in character mode, to be expanded by thesaurus, suffix or lemma rules.
  expandable_term = 2,
  punctuation = 3,
  simple_term = 4,
  /// A term that runs on into another one, as the E of "e-mail" does.
  joined_term = 5,
  literal = 6,
  operator_open = 7,
  operator_close = 8,
};

struct QueryToken {
  TokenKind kind = TokenKind::delimiter;
  /// Folded to upper case, except in literals, expandable terms and punctuation.
  std::string text;
  /// One class number for each byte of `text`; empty for a literal.
  std::string classes;

  /// The last control sequence read, which for an operator token is the operator.
  std::string parameters;
  std::string intermediates;
  char final_byte = 0;
};

/// Bits of the mode word that the scanner looks at. Without any of them, text is taken raw.
namespace scan_mode {
constexpr unsigned literal_phrases = 0x80;
constexpr unsigned literal_text = 0x240;
constexpr unsigned words = 0x04;
constexpr unsigned by_character = 0x130;
}  // namespace scan_mode

/// The state of the query scanner.
class ZRQSCAN {
 public:
  /// Both must outlive the scanner.
  ZRQSCAN(const ZRIVMTAB& tables, ZRFILE& query);

  /// The parser may change these between tokens.
  unsigned mode = scan_mode::words;
  /// Followed by "C" it stands for CSI, so that a person can type control sequences.
  int introducer = '\\';

  /// Runs the query network: 0 when a token is ready, 1 at the end of the query.
  int zrqatnet();
  const QueryToken& token() const { return token_; }

  /// Makes `text` the next thing scanned, ahead of the rest of the query. Where `classes` has a
  /// non-zero byte, that is the class of the text's byte in the same place.
  void inject(std::string_view text, std::string_view classes = {});

 private:
  struct Character {
    int byte = 0;
    CharClass type = CharClass::ignored;
    bool ends_sequence = false;
  };

  Character next_byte();
  bool take_byte(int expected);
  Character read_character(bool introducer_enabled);
  Character classify(Character input, bool introducer_enabled);
  const Character& current();
  const Character& current_past_sequences();
  void use() { used_ = true; }
  void use_unless_operator();
  void read_sequence();
  CharClass class_of(int byte) const;

  bool at_mark(CharClass mark) const;
  bool at_wildcard() const;
  void append(int byte, CharClass type);
  void take();
  void take_mark(CharClass mark);

  int deliver(TokenKind kind);
  TokenKind scan_term();
  TokenKind scan_word_or_number();
  TokenKind scan_literal();
  TokenKind scan_raw();
  TokenKind scan_by_character();
  TokenKind scan_phrase();

  const ZRIVMTAB& tables_;
  ZRFILE& query_;
  /// Bytes to read before the stream goes on, the next one last.
  std::vector<Character> pending_;
  bool stream_ended_ = false;
  Character current_;
  bool used_ = true;
  QueryToken token_;
};

}  // namespace orvex
