// Reading the documents of a word, or of an AND of words, a batch at a time, where only how often
// each document holds them matters.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/search/evaluation/postings.h"

namespace orvex {

/// The documents of a word and its forms, with how often each holds any of them, a batch at a
/// time. A common word is in most documents, and each one that comes through the cursors costs
/// more than reading it.
class WordDocuments {
 public:
  explicit WordDocuments(std::span<TermCursor* const> forms);

  /// As `TermCursor::take_documents`, for all the forms at once.
  std::span<const position_blocks::Document> take();

 private:
  struct Form {
    TermCursor* term;
    std::span<const position_blocks::Document> unmerged;

    std::int32_t next_number() const { return unmerged.front().number; }
  };
  /// Has each form read its first documents; false when the postings are bad.
  bool start();
  /// Has a form that has handed on all it read read on, and lets it go when it has no more;
  /// false when the postings are bad.
  bool read_on(std::size_t place);
  /// How many of `ahead` come before `bound`, which the last of them does not.
  static std::size_t run_before(std::span<const position_blocks::Document> ahead,
                                std::int32_t bound);
  /// Puts the first forms, which have moved on, back in order; false when the postings are bad.
  bool settle_first(std::size_t moved);
  /// Merges the forms' next documents into the batch after `count`; how many it then holds.
  std::size_t merge_two(std::size_t count);
  /// Adds the document of that number at `count`, which the first forms are in; how many.
  std::size_t merge_at(std::int32_t number, std::size_t count);

  /// A run of one form shorter than this is merged with the others, not handed on alone.
  static constexpr std::size_t least_run = 8;

  /// Those with documents to come, in the order of their next documents.
  std::vector<Form> forms_;
  bool started_ = false;
  /// How many of the first forms have moved on since they were put in order.
  std::size_t unsettled_ = 0;
  std::array<position_blocks::Document, 32> merged_;
};

/// The documents that several words, each with its forms, are all in, with how often each holds
/// each word, a batch at a time. The words of an AND are mostly in many documents, and each one
/// that comes through the cursors costs more than reading it.
class CommonDocuments {
 public:
  explicit CommonDocuments(std::vector<WordDocuments> words);

  /// As `TermCursor::take_documents`; the counts that the documents give are not theirs.
  std::span<const position_blocks::Document> take();
  /// How often a document of the batch holds each of the words, in their order.
  std::span<const std::uint32_t> counts_of(const position_blocks::Document& document) const {
    const auto place = static_cast<std::size_t>(&document - found_.data());
    return std::span(counts_).subspan(place * words_.size(), words_.size());
  }

 private:
  static constexpr std::size_t batch = 32;
  /// Moves a word on to its first document from `target` on; false when it has none.
  bool reach(std::size_t word, std::int32_t target);
  std::span<const position_blocks::Document> take_of_two();
  /// Takes a word's next documents; false, and the end, when it has none.
  bool refill(std::size_t word);
  std::span<const position_blocks::Document> found_up_to(std::size_t found);

  std::vector<WordDocuments> words_;
  std::vector<std::span<const position_blocks::Document>> unread_;
  std::int32_t next_target_ = 1;
  bool ended_ = false;
  std::array<position_blocks::Document, batch> found_;
  std::vector<std::uint32_t> counts_;
};

}  // namespace orvex
