// A phrase of words, each with its forms, read past the cursors where only its rank matters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/search/evaluation/postings.h"

namespace orvex {

/// The documents that hold a phrase of words, each a term or an OR of a few, one at a time, with
/// its occurrences counted into the terms' scores just as the phrase's cursor counts them. The
/// forms' documents are read as they come in one go and stepped over side by side; only those
/// that all the words are in have their positions looked at. Each document that comes through
/// the cursors of a phrase of common words costs more than reading it.
class WordPhrase {
 public:
  /// `gaps` has each word's slack, as the phrase's cursor takes it.
  WordPhrase(std::span<const std::vector<TermCursor*>> words, std::span<const std::int32_t> gaps);

  /// The next document that holds the phrase, whose terms stand at it; `no_document` at the end,
  /// and when the postings are bad or cannot be read.
  std::int32_t next();
  /// Counts the phrase's occurrences in that document into its terms' scores.
  void count();

 private:
  struct Form {
    /// Its next document's number, where the order of the forms is looked at without a load
    /// through `next`.
    std::int32_t number;
    TermCursor* term;
    /// Its next document and the end of those it read last.
    const position_blocks::Document* next;
    const position_blocks::Document* end;

    std::int32_t next_document() const { return number; }
  };
  struct Word {
    /// Those with documents to come, in the order of their next documents.
    std::vector<Form> forms;
    /// The first one's next document; `no_document` when none is left.
    std::int32_t first = 0;
    /// How many of the forms are in the current document: the first ones.
    std::size_t present = 0;
    std::int32_t gap;
    /// As a part of the phrase's cursor: its matches in the current document that are still in
    /// question, where it has been counted up to, and which of them is being looked at.
    Spans spans{};
    std::vector<Span> kept{};
    std::int64_t counted = 0;
    std::size_t at = 0;
    /// Of its one form in the document, the place after the last match counted, or 0.
    std::size_t counted_place = 0;
    /// The matches of several forms, merged.
    std::vector<Span> merged{};

    const Span& current() const { return spans[at]; }
    bool move_to(std::int64_t position);
    std::span<const Form> at_document() const { return std::span(forms).first(present); }
  };

  /// Gives each form the documents it read first; false when the postings are bad.
  bool start();
  /// Moves a word's forms on to their first documents from `target` on; the least of them, or
  /// `no_document` when none is left.
  static std::int32_t reach(Word& word, std::int32_t target);
  static std::int32_t reach_on(Word& word, std::int32_t target);
  /// Takes a form's next documents; false, and the form gone, when it has none.
  static bool refill(Word& word, std::size_t place);
  void stand_at(std::int32_t document);
  bool matches();
  static Spans matches_of(Word& word);
  [[gnu::always_inline]] inline bool follow_first_word();
  [[gnu::always_inline]] inline void count(Word& word, std::int64_t limit);

  std::vector<Word> words_;
  bool started_ = false;
  std::int32_t next_target_ = 1;
};

}  // namespace orvex
