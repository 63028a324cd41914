#include "engine/search/evaluation/boolean.h"

#include <array>

namespace orvex {
namespace {

bool any_has_positions(const Cursors& cursors) {
  return std::ranges::any_of(cursors, &Cursor::has_positions);
}

}  // namespace

// From the back into the room that `more` adds at the end, so that nothing is allocated beyond
// that room and no span moves more than once.
void merge_into(std::vector<Span>& spans, Spans more) {
  const std::size_t kept = spans.size();
  if (kept == 0 || more.empty() || spans.back() <= more.front()) {
    spans.insert(spans.end(), more.begin(), more.end());
    return;
  }
  spans.resize(kept + more.size());
  Span* out = spans.data() + spans.size();
  const Span* from = more.data() + more.size();
  const Span* const first = spans.data();
  const Span* last_kept = first + kept;
  while (from != more.data() && last_kept != first) {
    *--out = last_kept[-1] > from[-1] ? *--last_kept : *--from;
  }
  std::copy(more.data(), from, spans.data());
}

AllOf::AllOf(Cursors children, const std::vector<bool>& counts) : children_(std::move(children)) {
  for (std::size_t child = 0; child < children_.size(); ++child) {
    if (child >= counts.size() || counts[child]) counted_.push_back(children_[child].get());
  }
}

bool AllOf::has_positions() const { return any_has_positions(children_); }

// It matches at a word of any child for as long as every child still has one to come.
Spans AllOf::zrswdfnd() {
  spans_.clear();
  std::int32_t last = no_document;
  for (const auto& child : children_) {
    const Spans own = child->zrswdfnd();
    if (child->has_positions()) last = std::min(last, own.empty() ? -1 : own.back().position);
    merge_into(spans_, own);
  }
  std::erase_if(spans_, [last](Span span) { return span.position > last; });
  return spans_;
}

// An AND of one word that counts, and others too common to, hands its count on without a loop.
void AllOf::zrswdout(Stretch stretch, PositionList positions) {
  if (!positions && counted_.size() == 1) return counted_.front()->zrswdout(stretch, nullptr);
  count_children(stretch, positions);
}

void AllOf::count_children(Stretch stretch, PositionList positions) {
  if (!positions) {
    for (Cursor* child : counted_) child->zrswdout(stretch, nullptr);
    return;
  }
  for (const auto& child : children_) child->zrswdout(stretch, positions);
}

AnyOf::AnyOf(Cursors children) : children_(std::move(children)) {
  for (const auto& child : children_) heap_.push_back({0, child.get()});
  settle();
}

bool AnyOf::has_positions() const { return any_has_positions(children_); }

// A child that stays on top, as a common word does, is moved on without the loop.
std::int32_t AnyOf::advance_to(std::int32_t target) {
  spans_.clear();
  if (heap_.empty()) return no_document;
  Waiting& top = heap_.front();
  if (top.document >= target) return top.document;
  const std::int32_t found = top.cursor->zrsdcfnd(target);
  heap_.front().document = found;
  if (found > next_least_ || found == no_document) return advance_heap_to(target);
  return found;
}

std::int32_t AnyOf::advance_heap_to(std::int32_t target) {
  settle();
  while (!heap_.empty() && heap_.front().document < target) {
    Waiting& top = heap_.front();
    top.document = top.cursor->zrsdcfnd(target);
    if (top.document > next_least_ || top.document == no_document) settle();
  }
  return heap_.empty() ? no_document : heap_.front().document;
}

void AnyOf::settle() {
  if (heap_.empty()) return;
  if (heap_.front().document == no_document) {
    heap_.front() = heap_.back();
    heap_.pop_back();
    if (heap_.empty()) return;
  }
  const std::span<Waiting> heap(heap_);
  const Waiting sinking = heap.front();
  std::size_t place = 0;
  for (std::size_t child = 1; child < heap.size(); child = 2 * place + 1) {
    if (child + 1 < heap.size() && heap[child + 1].document < heap[child].document) ++child;
    if (heap[child].document >= sinking.document) break;
    heap[place] = heap[child];
    place = child;
  }
  heap[place] = sinking;
  if (heap.size() < 3) {
    next_least_ = heap.size() == 2 ? heap[1].document : no_document;
  } else {
    next_least_ = std::min(heap[1].document, heap[2].document);
  }
}

// The children at the current document are the top of the heap. They are visited depth first,
// from a stack that holds at most one waiting child a level, and no heap has 64 levels.
template <typename Visit>
void AnyOf::visit_present(Visit visit) const {
  if (!is_present(0)) return;
  std::array<std::size_t, 64> waiting;
  std::size_t count = 0;
  waiting[count++] = 0;
  while (count > 0) {
    const std::size_t place = waiting[--count];
    visit(*heap_[place].cursor);
    if (is_present(2 * place + 2)) waiting[count++] = 2 * place + 2;
    if (is_present(2 * place + 1)) waiting[count++] = 2 * place + 1;
  }
}

std::int32_t AnyOf::run_end() {
  std::int32_t end = no_document;
  for (const auto& [at, child] : heap_) {
    end = std::min(end, at == document() ? child->run_end() : at);
    if (end == document() + 1) break;
  }
  return end;
}

Spans AnyOf::zrswdfnd() {
  if (!spans_.empty()) return spans_;
  if (top_is_alone()) return heap_.front().cursor->zrswdfnd();
  visit_present([this](Cursor& child) { merge_into(spans_, child.zrswdfnd()); });
  return spans_;
}

// Each child gives its matches before the limit and perhaps a few after, which may leave out
// others after the limit; so they are merged apart from all the matches.
Spans AnyOf::matches_before(std::int64_t limit) {
  if (!spans_.empty()) return spans_;
  if (top_is_alone()) return heap_.front().cursor->matches_before(limit);
  spans_before_.clear();
  visit_present([&](Cursor& child) { merge_into(spans_before_, child.matches_before(limit)); });
  return spans_before_;
}

void AnyOf::zrswdout(Stretch stretch, PositionList positions) {
  if (top_is_alone()) return heap_.front().cursor->zrswdout(stretch, positions);
  count_present(stretch, positions);
}

void AnyOf::count_present(Stretch stretch, PositionList positions) {
  visit_present([&](Cursor& child) { child.zrswdout(stretch, positions); });
}

std::int32_t Negation::advance_to(std::int32_t target) {
  while (strict_ && target != no_document && child_->zrsdcfnd(target) == target) {
    target = child_->run_end();
  }
  return target;
}

void Negation::zrswdout(Stretch stretch, PositionList) {
  if (child_->zrsdcfnd(document()) == document()) child_->zrswdout(stretch, nullptr);
}

std::int32_t ValueRange::advance_to(std::int32_t target) {
  for (; (target = values_->zrsdcfnd(target)) != no_document; target = values_->run_end()) {
    const Spans values = from_position(values_->zrswdfnd(), node_.bounds.low);
    if (values.empty() || values.front().position > node_.bounds.high) continue;
    value_ = values.front().position;
    break;
  }
  return target;
}

std::int32_t Filtered::run_end() {
  const std::int32_t optional_end = has_optional() ? optional_.run_end() : optional_.document();
  return std::min(required_->run_end(), optional_end);
}

Spans Filtered::zrswdfnd() {
  spans_.clear();
  if (counts_) merge_into(spans_, required_->zrswdfnd());
  if (has_optional()) merge_into(spans_, optional_.zrswdfnd());
  return spans_;
}

void Filtered::zrswdout(Stretch stretch, PositionList positions) {
  if (counts_) required_->zrswdout(stretch, positions);
  if (has_optional()) optional_.zrswdout(stretch, positions);
}

std::int32_t StoredList::advance_to(std::int32_t target) {
  while (current_ < hits_.size() && hits_[current_].document < target) ++current_;
  return current_ < hits_.size() ? hits_[current_].document : no_document;
}

Spans StoredList::zrswdfnd() {
  spans_.clear();
  for (const PositionRecord record : hits_[current_].positions) {
    spans_.push_back({static_cast<std::int32_t>(record >> 8), static_cast<std::uint8_t>(record)});
  }
  return spans_;
}

void StoredList::zrswdout(Stretch stretch, PositionList positions) {
  if (counts_) count_words(zrswdfnd(), stretch, score_, positions);
}

}  // namespace orvex
