// The cursors that combine documents: AND, OR, NOT, filter, range and stored list.
#pragma once

#include "engine/search/evaluation/cursor.h"
#include "engine/search/query/tree.h"

namespace orvex {

class AllOf final : public Cursor {
 public:
  /// Where `counts` is given, a child that it marks false has its words counted only when their
  /// positions are listed: nothing reads its scores.
  explicit AllOf(Cursors children, const std::vector<bool>& counts = {});

  std::int32_t run_end() override { return common_run_end(children_); }
  bool has_positions() const override;
  Spans zrswdfnd() override;
  void zrswdout(Stretch stretch, PositionList positions) override;

 private:
  std::int32_t advance_to(std::int32_t target) override {
    return first_common_document(children_, target);
  }
  /// Out of line, so that a count handed on to one child needs no stack frame.
  [[gnu::noinline]] void count_children(Stretch stretch, PositionList positions);

  Cursors children_;
  std::vector<Cursor*> counted_;
  std::vector<Span> spans_;
};

/// A truncated word can stand for thousands of terms, so the children wait in a heap.
class AnyOf final : public Cursor {
 public:
  explicit AnyOf(Cursors children);

  std::int32_t run_end() override;
  bool has_positions() const override;
  Spans zrswdfnd() override;
  Spans matches_before(std::int64_t limit) override;
  void zrswdout(Stretch stretch, PositionList positions) override;

 private:
  struct Waiting {
    std::int32_t document;
    Cursor* cursor;
  };

  std::int32_t advance_to(std::int32_t target) override;
  /// Out of line, so that a child that stays on top needs no more than a few registers.
  [[gnu::noinline]] std::int32_t advance_heap_to(std::int32_t target);
  /// Puts the heap in order again after its top has moved or gone.
  void settle();
  /// Whether no other child is at the current document.
  bool top_is_alone() const {
    return !heap_.empty() && heap_.front().document == document() && next_least_ != document();
  }
  template <typename Visit>
  void visit_present(Visit visit) const;
  /// Out of line, so that a child alone at the document is handed the count with no stack frame.
  [[gnu::noinline]] void count_present(Stretch stretch, PositionList positions);
  bool is_present(std::size_t place) const {
    return place < heap_.size() && heap_[place].document == document();
  }

  Cursors children_;
  std::vector<Waiting> heap_;
  /// The least document below the top: while the top is not above it, the heap is in order. It
  /// mostly is, as one child tends to match far more documents than the others.
  std::int32_t next_least_ = no_document;
  std::vector<Span> spans_;
  std::vector<Span> spans_before_;
};

/// What matches documents as a whole.
class DocumentCursor : public Cursor {
 public:
  bool has_positions() const final { return false; }
  Spans zrswdfnd() final { return {}; }
};

/// Strictly, the documents that the child lacks. Otherwise all, the child lowering their rank.
class Negation final : public DocumentCursor {
 public:
  Negation(std::unique_ptr<Cursor> child, bool strict)
      : child_(std::move(child)), strict_(strict) {}

  std::int32_t run_end() override { return strict_ ? child_->document() : no_document; }
  void zrswdout(Stretch stretch, PositionList positions) override;

 private:
  std::int32_t advance_to(std::int32_t target) override;

  std::unique_ptr<Cursor> child_;
  bool strict_;
};

class ValueRange final : public DocumentCursor {
 public:
  ValueRange(std::unique_ptr<Cursor> values, ZRQNODE& node)
      : values_(std::move(values)), node_(node) {}

  /// The current document's first value inside the bounds.
  std::int32_t value() const { return value_; }
  void zrswdout(Stretch, PositionList) override { ++node_.score; }

 private:
  std::int32_t advance_to(std::int32_t target) override;

  std::unique_ptr<Cursor> values_;
  ZRQNODE& node_;
  std::int32_t value_ = 0;
};

class Filtered final : public Cursor {
 public:
  Filtered(std::unique_ptr<Cursor> required, bool counts, Cursors optional)
      : required_(std::move(required)), counts_(counts), optional_(std::move(optional)) {}

  std::int32_t run_end() override;
  Spans zrswdfnd() override;
  void zrswdout(Stretch stretch, PositionList positions) override;

 private:
  std::int32_t advance_to(std::int32_t target) override { return required_->zrsdcfnd(target); }
  bool has_optional() { return optional_.zrsdcfnd(document()) == document(); }

  std::unique_ptr<Cursor> required_;
  bool counts_;
  AnyOf optional_;
  std::vector<Span> spans_;
};

class StoredList final : public Cursor {
 public:
  StoredList(std::vector<StoredHit> hits, bool counts, std::uint32_t& score)
      : hits_(std::move(hits)), counts_(counts), score_(score) {}

  Spans zrswdfnd() override;
  void zrswdout(Stretch stretch, PositionList positions) override;

 private:
  std::int32_t advance_to(std::int32_t target) override;

  std::vector<StoredHit> hits_;
  std::size_t current_ = 0;
  bool counts_;
  std::uint32_t& score_;
  std::vector<Span> spans_;
};

}  // namespace orvex
