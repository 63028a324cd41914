// The words of a query: plain, truncated, joined into an implicit phrase, or to be expanded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/search/query/parser_state.h"

namespace orvex {

/// Text with one scanner class for each byte.
struct ClassedText {
  void append(char byte, CharClass type);
  void append(const QueryToken& token);

  std::string text;
  std::string classes;
};

class WordReader {
 public:
  explicit WordReader(ParserState& state) : state_(state) {}

  /// A plain word, and a truncated one.
  bool zrqsimpl(const QueryToken& token);
  bool zrqnrmrt(const QueryToken& token);

  /// A word or punctuation that runs on into the next, as in "e-mail". The parts are a phrase or,
  /// where nothing but soft hyphens parts them, also one word.
  bool zrqimphr(const QueryToken& token);
  /// Ends that phrase, if one is open.
  bool zrqipend();

 private:
  bool add_word(const TermPattern& pattern);
  /// Opens the implicit phrase.
  bool zrqipgen();
  /// Leaves room in it for punctuation.
  bool zrqpunct(std::size_t length);
  bool look_up_as_one_word(const ClassedText& parts);

  ParserState& state_;
  /// The text of the implicit phrase that is open.
  std::optional<ClassedText> joined_;
};

/// A word while the thesaurus or the lemma rules are on. It goes back to the scanner with its other
/// forms, to be read as ordinary words inside an OR.
bool zrqterm(ParserState& state, const QueryToken& token);

}  // namespace orvex
