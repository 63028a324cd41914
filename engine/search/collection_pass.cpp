#include "engine/search/collection_pass.h"

#include "engine/search/evaluation/evaluator.h"
#include "engine/search/failure.h"
#include "engine/store/catalog/cursor.h"

namespace orvex {
namespace {

constexpr Site lock_site{1143};
constexpr Site parse_site{1163};
constexpr Site evaluate_site{1167};

// `Pass` moves to the next matching document with `next`, giving `no_document` at the end and -1 on
// failure, and adds it to a list with `record`, which is false when its rank keeps it out.
template <typename Pass>
Progress collect_from(Pass& pass, Collecting& work, const TimeSlice& slice) {
  std::int32_t room = work.room;
  std::int32_t added = 0;
  std::int32_t reached = no_document;
  Progress progress = Progress::done;
  for (std::int32_t document; (document = pass.next()) != no_document;) {
    if (document < 0) {
      progress = Progress::failed;
      break;
    }
    reached = document;
    // The loop is entered only while the search is not cut.
    if (room == 0) {
      work.cut = true;
      break;
    }
    if (work.counts_only || pass.record(work.list, work.with_positions)) {
      ++added;
      --room;
    }
    if (slice.is_over()) {
      progress = Progress::out_of_time;
      break;
    }
  }
  work.added += added;
  if (progress == Progress::done) {
    work.highest_document = no_document;
  } else if (reached != no_document) {
    work.highest_document = work.part.numbered(reached);
  }
  return progress;
}

// Documents written since the last index job are in the B-tree, whose word on them is the later.
class QueryPass final : public CollectionPass {
 public:
  QueryPass(ZRAPIH* api, OpenIndex& files, const PassSettings& settings)
      : api_(api), files_(files), settings_(settings), area_{settings.work_area} {}

  bool prepare(std::string_view query) {
    return (!files_.tree || prepare_tree(query)) && prepare_on(zrqtdct(files_), query, indexed_);
  }

  Progress collect(Collecting& work, const TimeSlice& slice) override {
    if (recent_ || !indexed_) return collect_from(*this, work, slice);
    if (indexed_->counts_in_bulk(work.with_positions)) return collect_counted(work, slice);
    IndexedOnly indexed{*this, *indexed_};
    return collect_from(indexed, work, slice);
  }

  // The tree's documents and the dictionary's are taken in turn; either may be missing.
  std::int32_t next() {
    const std::int32_t recent = recent_ ? recent_->zrsdcfnd(target_) : no_document;
    std::int32_t indexed = indexed_ ? indexed_->zrsdcfnd(target_) : no_document;
    while (recent_ && indexed < recent && recent_->speaks_for(indexed)) {
      indexed = indexed_->zrsdcfnd(indexed + 1);
    }
    if (zrsquit != Error::none) return stop_at_bad_postings();
    source_ = recent <= indexed ? &recent_ : &indexed_;
    const std::int32_t found = std::min(recent, indexed);
    target_ = found == no_document ? found : found + 1;
    return found;
  }

  bool record(HitList& list, bool with_positions) {
    return (*source_)->zrsdcout(with_positions, list);
  }

  // Those written since the last index job are not counted. A query of rare words finds few.
  std::size_t documents() const override {
    const std::int64_t indexed =
        files_.dictionary ? std::max(files_.dictionary->index().documents, 0) : 0;
    const std::optional<std::int64_t> most = indexed_ ? indexed_->most_documents() : std::nullopt;
    return static_cast<std::size_t>(most ? std::min(indexed, *most) : indexed);
  }

 private:
  // Without the tree, every document comes from the dictionary's postings, with no choice between
  // two sources on the way.
  struct IndexedOnly {
    QueryPass& pass;
    Evaluator& evaluator;

    std::int32_t next() {
      const std::int32_t found = evaluator.zrsdcfnd(pass.target_);
      if (zrsquit != Error::none) return pass.stop_at_bad_postings();
      pass.target_ = found == no_document ? found : found + 1;
      return found;
    }
    bool record(HitList& list, bool with_positions) {
      return evaluator.zrsdcout(with_positions, list);
    }
  };

  // As `collect_from`, a batch of documents at a time. The slice is looked at after each batch.
  Progress collect_counted(Collecting& work, const TimeSlice& slice) {
    std::int32_t room = work.room;
    std::int32_t added = 0;
    std::int32_t reached = no_document;
    Progress progress = Progress::done;
    while (!work.cut) {
      if (counted_.empty()) counted_ = indexed_->take_counted();
      if (counted_.empty()) {
        if (zrsquit != Error::none) progress = Progress::failed;
        break;
      }
      std::size_t taken = 0;
      if (std::cmp_greater_equal(room, counted_.size())) {
        const std::size_t counted =
            work.counts_only ? counted_.size() : indexed_->add_counted(counted_, work.list);
        taken = counted_.size();
        reached = counted_.back().number;
        added += static_cast<std::int32_t>(counted);
        room -= static_cast<std::int32_t>(counted);
      }
      // Near the end of the room, one document at a time, so that the cut comes where it would.
      for (; taken < counted_.size(); ++taken) {
        if (room == 0) {
          work.cut = true;
          break;
        }
        reached = counted_[taken].number;
        if (work.counts_only || indexed_->add_counted(counted_.subspan(taken, 1), work.list) != 0) {
          ++added;
          --room;
        }
      }
      counted_ = counted_.subspan(taken);
      if (!work.cut && slice.is_over()) {
        progress = Progress::out_of_time;
        break;
      }
    }
    work.added += added;
    if (progress == Progress::failed) stop_at_bad_postings();
    if (progress == Progress::done) {
      work.highest_document = no_document;
    } else if (reached != no_document) {
      work.highest_document = work.part.numbered(reached);
    }
    return progress;
  }

  [[gnu::cold]] std::int32_t stop_at_bad_postings() {
    return zregerr(api_) == Error::none ? fail(api_, zrsquit, evaluate_site) : -1;
  }

  // The tree's postings are all read while it is parsed, so it is locked only that long.
  bool prepare_tree(std::string_view query) {
    if (!files_.tree->lock_for_reading()) return reject(api_, Error::system_call, lock_site);
    bool prepared = prepare_on(zrqtdyx(files_), query, recent_);
    // The tree has none of the counts that statistical ranking needs.
    if (recent_ && order.is_statistical()) prepared = refuse_query(Error::unsupported);
    const ErrorKeeper keeper(api_);
    files_.tree->unlock();
    return prepared;
  }

  bool prepare_on(std::unique_ptr<Vocabulary> vocabulary, std::string_view text,
                  std::optional<Evaluator>& evaluator) {
    auto query =
        vocabulary ? zrquery({api_, area_, *vocabulary, settings_.part}, text) : std::nullopt;
    if (!query) return refuse_query(zregerr(api_));
    order = query->order;
    if (!query->root) return true;
    evaluator.emplace(api_, std::move(*query), settings_.part, settings_.highest_record);
    if (evaluator->zrsrfbi(files_.postings.slot(), area_.room(), settings_.spill)) return true;
    return zrsquit == Error::none && refuse_query(zregerr(api_));
  }

  // A damaged index is no fault of the query: the search fails with it, as when the index cannot
  // be opened.
  bool refuse_query(Error cause) {
    if (cause != Error::bad_argument && cause != Error::work_area_exhausted &&
        cause != Error::bad_query && cause != Error::index_damaged) {
      zresall(api_, Error::work_area_exhausted, number_of(cause), parse_site);
    }
    return false;
  }

  ZRAPIH* api_;
  OpenIndex& files_;
  PassSettings settings_;
  ZRSAREA area_;
  std::optional<Evaluator> recent_;
  std::optional<Evaluator> indexed_;
  std::optional<Evaluator>* source_ = nullptr;
  /// Documents taken in bulk and not yet added.
  std::span<const position_blocks::Document> counted_;
  std::int32_t target_ = 1;
};

class CatalogWalk final : public CollectionPass {
 public:
  CatalogWalk(CatalogCursor cursor, ListPart part) : cursor_(std::move(cursor)), part_(part) {}

  Progress collect(Collecting& work, const TimeSlice& slice) override {
    return collect_from(*this, work, slice);
  }

  std::int32_t next() {
    ZRAPIH* api = cursor_->api;
    while (zrcrgi(api, *cursor_, at_, std::exchange(move_, Move::next)) != 0) {
      if (zregerr(api) == Error::end_of_data) return no_document;
      if (zregerr(api) != Error::locked) return -1;
    }
    part_.member = at_.id & ((1 << part_.member_bits) - 1);
    return at_.id >> part_.member_bits;
  }

  bool record(HitList& list, bool) {
    list.zrsrwcid(part_, at_.id >> part_.member_bits, order, 0, {});
    return true;
  }

 private:
  CatalogCursor cursor_;
  ListPart part_;
  RecordRef at_;
  MoveMode move_ = move_to_first;
};

}  // namespace

std::unique_ptr<CollectionPass> zrsiawat(ZRAPIH* api, OpenIndex& files, std::string_view query,
                                         const PassSettings& settings) {
  zrecall(api);
  auto pass = std::make_unique<QueryPass>(api, files, settings);
  return pass->prepare(query) ? std::move(pass) : nullptr;
}

std::unique_ptr<CollectionPass> zrsicbeg(const ZRBOOK& book, std::size_t collection) {
  auto cursor = zrchop(book.api, book.handle, {}, RecordStatus::container,
                       CursorFlag::read_only | CursorFlag::status_only);
  if (!cursor) return nullptr;
  return std::make_unique<CatalogWalk>(std::move(cursor), ListPart{collection, 0, book.hash_bits});
}

}  // namespace orvex
