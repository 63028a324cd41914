// A parsed query at work on the postings of one collection.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "engine/search/evaluation/batches.h"
#include "engine/search/evaluation/boolean.h"
#include "engine/search/evaluation/postings.h"
#include "engine/search/evaluation/ranking.h"
#include "engine/search/evaluation/word_phrase.h"
#include "engine/search/query/parser.h"

namespace orvex {

class Evaluator {
 public:
  /// The query must have a root. Its hits are those of `part`. Postings in the file that name a
  /// document above `highest_record` are damaged.
  Evaluator(ZRAPIH* api, ParsedQuery query, ListPart part,
            std::int32_t highest_record = highest_position);
  // Its ranker and cursors refer to its query.
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  /// Makes the cursors, and reads postings from the record file in `slot` as `room` allows.
  bool zrsrfbi(int slot, std::size_t room, PostingsBuffers::Spill spill);

  /// At most how many documents it can find; nothing where that cannot be told.
  std::optional<std::int64_t> most_documents() const { return orvex::most_documents(*query_.root); }

  /// Moves to the first matching document that is not below `target`.
  std::int32_t zrsdcfnd(std::int32_t target) { return root_->zrsdcfnd(target); }

  /// For a query on the vocabulary B-tree: whether the tree has a say on this document, be it only
  /// that the query's words were removed from it. What the dictionary says is then out of date.
  bool speaks_for(std::int32_t document);

  /// Ranks the current document and adds it to the list, unless its rank is too low.
  bool zrsdcout(bool with_positions, HitList& list);

  /// Whether its hits can be taken a batch at a time, in place of `zrsdcfnd` and `zrsdcout`: so
  /// they can for a word with its forms, or an AND or a phrase of such words, ranked by how often
  /// each document holds them, when the hits need no positions.
  bool counts_in_bulk(bool with_positions) const {
    return (word_ || common_ || phrase_) && !with_positions;
  }
  /// The next documents: empty at the end and on failure, as `TermCursor::take_documents`.
  std::span<const position_blocks::Document> take_counted() {
    if (phrase_) return take_phrase_hits();
    return word_ ? word_->take() : common_->take();
  }
  /// Ranks the documents so taken, and adds those that their rank lets in to the list, as
  /// `zrsdcout` does; how many.
  std::size_t add_counted(std::span<const position_blocks::Document> documents, HitList& list);

 private:
  std::unique_ptr<Cursor> cursor_for(ZRQNODE& node, std::uint32_t* pooled_score);
  std::unique_ptr<Cursor> term_cursor(ZRQNODE& term, std::uint32_t& score);
  std::unique_ptr<Cursor> mention_cursor(ZRQNODE& node);
  /// The current document's date in the sort zone.
  ZRDATE zrsrgdat() const;
  /// Whether the hits are ordered by a rank that only how often a document holds the words tells.
  bool ranks_by_counts_alone() const;
  /// The forms of a word, each a term, or the word itself.
  std::vector<TermCursor*> forms_of(const ZRQNODE& word) const;
  std::size_t add_common(std::span<const position_blocks::Document> documents, HitList& list);
  /// The documents that hold the phrase, each with its rank in place of a count.
  std::span<const position_blocks::Document> take_phrase_hits();
  std::size_t add_ranked(std::span<const position_blocks::Document> documents, HitList& list);

  static constexpr std::uint32_t highest_stored_rank = 65535;

  ZRAPIH* api_;
  std::int32_t highest_record_;
  ParsedQuery query_;
  PostingsBuffers buffers_;
  std::vector<TermCursor*> terms_in_file_;
  std::vector<std::pair<const ZRQNODE*, TermCursor*>> term_cursors_;
  std::optional<WordDocuments> word_;
  std::optional<CommonDocuments> common_;
  std::optional<WordPhrase> phrase_;
  /// The phrase's hits are handed on as many at a time as the other readers' documents.
  static constexpr std::size_t phrase_batch = 32;
  std::array<position_blocks::Document, phrase_batch> phrase_hits_;
  std::deque<Bytes> held_postings_;
  std::unique_ptr<Cursor> root_;
  std::unique_ptr<Cursor> mentions_;
  const ValueRange* ordering_ = nullptr;
  std::vector<PositionRecord> positions_;

  // What every hit needs of the query, worked out once.
  HitForm form_;
  HitRanker ranker_;
  /// A list or a filter can match without a word to rank it by, and is then not held to the bound.
  bool may_lack_words_;
  bool ranks_by_words_;
};

}  // namespace orvex
