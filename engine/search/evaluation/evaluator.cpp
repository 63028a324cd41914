/*
 * Turns a parsed query into a tree of cursors and ranks the documents that it matches into a hit
 * list. zrsrfbi has to run first: it builds the cursors, sets up a bulk reader where the shape and
 * ranking of the query allow one, and has the postings in the file read. Hits then come one at a
 * time through zrsdcfnd and zrsdcout, or in batches through take_counted and add_counted. Where
 * words are counted into the scores of the query's nodes, that comes before the ranker is asked
 * for the document's rank.
 */
#include "engine/search/evaluation/evaluator.h"

#include "engine/search/evaluation/proximity.h"
#include "engine/search/failure.h"

namespace orvex {
namespace {

using enum NodeKind;

// A word with its forms, each a term. The forms are merged by looking at each one's next document,
// and kept in the order of those; the cursors keep them in a heap instead. The heap does better for
// a truncated word with very many forms, and in a phrase, which reads their positions too, with
// fewer.
constexpr std::size_t most_merged_forms = 64;
constexpr std::size_t most_merged_forms_of_phrase = 8;

bool is_word(const ZRQNODE& node, std::size_t most_forms = most_merged_forms) {
  const auto is_term = [](const Node& form) { return form->kind == term; };
  return node.kind == term || (node.is_union() && node.children.size() <= most_forms &&
                               std::ranges::all_of(node.children, is_term));
}

bool is_of_words(const ZRQNODE& node, NodeKind kind) {
  // A union of 9 terms is a word to an AND, where 64 forms are allowed, but not to a phrase, where
  // 8 are.
  const std::size_t most_forms = kind == phrase ? most_merged_forms_of_phrase : most_merged_forms;
  return node.kind == kind && !node.is_union() && node.children.size() > 1 &&
         std::ranges::all_of(node.children,
                             [most_forms](const Node& word) { return is_word(*word, most_forms); });
}

std::unique_ptr<Cursor> nothing() { return std::make_unique<AnyOf>(Cursors()); }

std::unique_ptr<Cursor> take_first(Cursors& cursors) {
  auto first = std::move(cursors.front());
  cursors.erase(cursors.begin());
  return first;
}

// Whether counting a node's words does no more than add to the scores below it. Other cursors
// move on or read positions to count.
bool counts_only_into_scores(const ZRQNODE& node) {
  // The test goes down the whole subtree: one node of another kind that is not missing, at
  // whatever depth, makes it fail.
  const bool only_scores =
      node.kind == term || node.kind == any_of || node.kind == all_of || node.is_missing();
  return only_scores && std::ranges::all_of(node.children, [](const Node& child) {
           return counts_only_into_scores(*child);
         });
}

// An operand of weight 0 adds nothing to the rank of an AND by any method, and a common word is
// given that weight; its scores are not read, and need not be counted.
std::vector<bool> counted_operands(const ZRQNODE& node) {
  std::vector<bool> counted;
  for (const Node& child : node.children)
    counted.push_back(child->weight != 0 || !counts_only_into_scores(*child));
  return counted;
}

}  // namespace

// query_ is declared ahead of form_, ranker_ and the two flags, so these are made from the member,
// after the parameter has been moved from. That order of declarations has to stay, and the root
// must not be null.
Evaluator::Evaluator(ZRAPIH* api, ParsedQuery query, ListPart part, std::int32_t highest_record)
    : api_(api),
      highest_record_(highest_record),
      query_(std::move(query)),
      form_(part, query_.order),
      ranker_(query_),
      may_lack_words_(query_.root->kind == stored_list || query_.root->kind == filter),
      ranks_by_words_(query_.order.method != RankMethod::none) {}

bool Evaluator::zrsrfbi(int slot, std::size_t room, PostingsBuffers::Spill spill) {
  // Building the cursors fills term_cursors_, which forms_of searches, and terms_in_file_, which
  // is read at the end. The bulk readers borrow the term cursors that root_ owns, so hits are
  // taken one way or the other, not both.
  root_ = cursor_for(*query_.root, nullptr);
  if (ranks_by_counts_alone()) {
    const ZRQNODE& root = *query_.root;
    if (is_word(root) && ranker_.ranks_as_one_term()) word_.emplace(forms_of(root));
    if (is_of_words(root, all_of) && ranker_.ranks_by_terms_of_root()) {
      // The words keep the order of the root's children, as add_common gives each count to the
      // child with the same index.
      std::vector<WordDocuments> words;
      for (const Node& word : root.children) words.emplace_back(forms_of(*word));
      common_.emplace(std::move(words));
    }
    if (is_of_words(root, phrase)) {
      std::vector<std::vector<TermCursor*>> words;
      std::vector<std::int32_t> gaps;
      for (const Node& word : root.children) {
        words.push_back(forms_of(*word));
        gaps.push_back(word->gap);
      }
      phrase_.emplace(words, gaps);
    }
  }
  return buffers_.zrqtropt(api_, std::move(terms_in_file_), slot, room, spill);
}

std::unique_ptr<Cursor> Evaluator::term_cursor(ZRQNODE& term, std::uint32_t& score) {
  const Bytes& held = term.postings.held;
  // A term without postings gets no entry in term_cursors_, so forms_of leaves it out.
  if (term.postings.length == 0 && held.empty()) return nothing();
  auto cursor = std::make_unique<TermCursor>(api_, term, score);
  term_cursors_.emplace_back(&term, cursor.get());
  if (held.empty()) {
    // The tree's postings may name records written since the count was taken.
    cursor->limit_documents(highest_record_);
    terms_in_file_.push_back(cursor.get());
  } else {
    // The stop bytes go on a copy and stay outside the view: of 10 bytes held, the view has those
    // 10, and the stop bytes come just after. A deque leaves its elements in place as it grows, so
    // views of earlier copies stay valid.
    TermCursor::append_stop_bytes(held_postings_.emplace_back(held));
    cursor->read_from(ByteView(held_postings_.back()).first(held.size()));
  }
  return cursor;
}

std::unique_ptr<Cursor> Evaluator::cursor_for(ZRQNODE& node, std::uint32_t* pooled_score) {
  std::uint32_t& score = pooled_score ? *pooled_score : node.score;
  // The children of a node that pools count into its score in place of their own: three terms
  // found 2, 0 and 1 times leave 3 there. The pointer goes down one level only, as each child
  // decides anew for its own children.
  const bool pools = query_.order.is_statistical() && pools_its_scores(node);
  Cursors children;
  std::vector<std::int32_t> gaps;
  for (const Node& child : node.children) {
    children.push_back(cursor_for(*child, pools ? &node.score : nullptr));
    gaps.push_back(child->gap);
  }
  // Asked before the kind, so that a union becomes an OR whatever kind it has; is_of_words leaves
  // unions out for the same reason.
  if (node.is_union()) return std::make_unique<AnyOf>(std::move(children));
  switch (node.kind) {
    case term:
      return term_cursor(node, score);
    case stored_list:
      return std::make_unique<StoredList>(node.stored, node.gives_positions, score);
    case all_of:
      return std::make_unique<AllOf>(std::move(children), counted_operands(node));
    case phrase:
      return std::make_unique<Phrase>(std::move(children), gaps);
    case near:
      return std::make_unique<Near>(std::move(children), gaps);
    case negation:
      return std::make_unique<Negation>(take_first(children),
                                        node.combination == Combination::strict);
    case filter: {
      // Taken in a statement of its own: the order in which arguments are evaluated is
      // unspecified, and the call below moves the other children away.
      auto required = take_first(children);
      return std::make_unique<Filtered>(std::move(required), node.gives_positions,
                                        std::move(children));
    }
    case range: {
      auto values = std::make_unique<ValueRange>(take_first(children), node);
      // Only borrowed, as the tree owns the range. If several ranges order the hits, the last one
      // built is used.
      if (node.orders_hits) ordering_ = values.get();
      return values;
    }
    default:
      return nothing();
  }
}

// The documents that would match if every entry counted and neither NOT nor positions mattered.
std::unique_ptr<Cursor> Evaluator::mention_cursor(ZRQNODE& node) {
  // A NOT of nothing rules out no document, so in an AND the other operands decide.
  if (node.kind == negation) return std::make_unique<Negation>(nothing(), true);
  if (node.kind == filter) return mention_cursor(*node.children.front());
  Cursors children;
  for (const Node& child : node.children) children.push_back(mention_cursor(*child));
  // A phrase or a NEAR becomes an AND here, as its words need only be in the same document.
  if (!children.empty() && !node.is_union()) return std::make_unique<AllOf>(std::move(children));
  if (node.is_operand()) {
    std::vector<StoredHit> removed;
    for (const std::int32_t document : node.postings.removed_from)
      removed.push_back({document, {}});
    children.push_back(std::make_unique<StoredList>(std::move(removed), false, node.score));
    children.push_back(cursor_for(node, nullptr));
  }
  return std::make_unique<AnyOf>(std::move(children));
}

bool Evaluator::speaks_for(std::int32_t document) {
  // The tree of mentions is built at the first question and only moves forward, so documents are
  // to be asked about in rising order: once it is at 50, asking about 40 gives false whether or
  // not 40 is mentioned.
  if (!mentions_) mentions_ = mention_cursor(*query_.root);
  return mentions_->zrsdcfnd(document) == document;
}

bool Evaluator::ranks_by_counts_alone() const {
  return query_.order.sort_zone == 0 && !may_lack_words_;
}

std::vector<TermCursor*> Evaluator::forms_of(const ZRQNODE& word) const {
  std::vector<TermCursor*> forms;
  for (const auto& entry : term_cursors_) {
    const ZRQNODE* node = entry.first;
    const bool of_word =
        node == &word ||
        std::ranges::any_of(word.children, [node](const Node& form) { return form.get() == node; });
    if (of_word) forms.push_back(entry.second);
  }
  return forms;
}

// A common word makes a hit of nearly every document, so what each needs is taken out of the
// members once, where the writes to the list cannot be taken to change it.
std::size_t Evaluator::add_counted(std::span<const position_blocks::Document> documents,
                                   HitList& list) {
  // The count of a phrase's hit already holds its rank, so these must not reach the loop below,
  // which would look that rank up as a count.
  if (phrase_) return add_ranked(documents, list);
  if (common_) return add_common(documents, list);
  const std::uint32_t least_rank = query_.order.least_rank;
  const HitForm form = form_;
  const std::span<const std::uint16_t> ranks = ranker_.ranks_of_counts();
  const bool waits = list.makes_room_to_wait(form, documents.size());
  std::size_t added = 0;
  for (const position_blocks::Document& document : documents) {
    const std::uint32_t rank = document.count < ranks.size()
                                   ? ranks[document.count]
                                   : ranker_.rank_of_count(document.count);
    if (rank < least_rank) continue;
    // The bound was checked against the full rank; only the stored value is capped, so 70000 is
    // kept as 65535.
    const auto value = static_cast<std::int32_t>(std::min(rank, highest_stored_rank));
    if (waits) {
      list.add_waiting(form, document.number, value);
    } else {
      list.add(form, document.number, value, {});
    }
    ++added;
  }
  return added;
}

std::size_t Evaluator::add_common(std::span<const position_blocks::Document> documents,
                                  HitList& list) {
  const std::uint32_t least_rank = query_.order.least_rank;
  std::size_t added = 0;
  for (const position_blocks::Document& document : documents) {
    const std::span<const std::uint32_t> counts = common_->counts_of(document);
    // Each score is set, not added to, so nothing of the document before is left in it.
    for (std::size_t word = 0; word < counts.size(); ++word)
      query_.root->children[word]->score = counts[word];
    const std::uint32_t rank = ranker_.rank_of_hit();
    if (rank < least_rank) continue;
    list.add(form_, document.number, static_cast<std::int32_t>(std::min(rank, highest_stored_rank)),
             {});
    ++added;
  }
  return added;
}

// As `zrsdcout` ranks the phrase's documents.
std::span<const position_blocks::Document> Evaluator::take_phrase_hits() {
  std::size_t found = 0;
  // The room is tested before next() is called, or a full batch would take one more document and
  // lose it.
  for (std::int32_t document;
       found < phrase_hits_.size() && (document = phrase_->next()) != no_document;) {
    if (ranks_by_words_) phrase_->count();
    phrase_hits_[found++] = {document, ranker_.rank_of_hit(), nullptr};
  }
  // On failure the hits already found for this batch are dropped too, and the caller sees an end.
  if (zrsquit != Error::none) return {};
  return std::span(phrase_hits_).first(found);
}

std::size_t Evaluator::add_ranked(std::span<const position_blocks::Document> documents,
                                  HitList& list) {
  const std::uint32_t least_rank = query_.order.least_rank;
  std::size_t added = 0;
  for (const auto& [number, rank, positions] : documents) {
    if (rank < least_rank) continue;
    list.add(form_, number, static_cast<std::int32_t>(std::min(rank, highest_stored_rank)), {});
    ++added;
  }
  return added;
}

ZRDATE Evaluator::zrsrgdat() const {
  return ordering_ ? zrudnix(ordering_->value(), Date::number) : 0;
}

bool Evaluator::zrsdcout(bool with_positions, HitList& list) {
  positions_.clear();
  if (with_positions || ranks_by_words_) {
    // With a stored list or a filter at the root, positions are gathered even if the caller wants
    // none: the test below takes an empty list to mean that no word matched, and then waives the
    // least rank.
    root_->zrswdout({}, with_positions || may_lack_words_ ? &positions_ : nullptr);
  }
  const std::uint32_t rank = ranker_.rank_of_hit();
  if (std::cmp_less(rank, query_.order.least_rank) && !(may_lack_words_ && positions_.empty()))
    return false;
  // With a sort zone the hit is stored under its date, though the least rank has been applied to
  // its rank all the same.
  const std::int32_t value =
      query_.order.sort_zone != 0 ? zrsrgdat() : std::min(rank, highest_stored_rank);
  list.add(form_, root_->document(), value, positions_);
  return true;
}

}  // namespace orvex
