/*
 * Narrows the documents common to all children to those where the children's matches stand close
 * enough together, then lists or counts these matches. `advance_to` has to stop on a document
 * first, because its call of `matches_here` leaves in each part the spans that listing and
 * counting walk. The list stays in `matches_` until the next advance, and `counted` holds how far
 * each part has been counted.
 */
#include "engine/search/evaluation/proximity.h"

#include <algorithm>

namespace orvex {
namespace {

Span stretching(Span first, Span last) {
  return {first.position, static_cast<std::int32_t>(
                              std::min<std::int64_t>(last.end() - first.position, no_document))};
}

}  // namespace

// One forward pass, which relies on both lists being sorted by position. It appends, so the caller
// clears `kept`. With gap 1, a span ending at 4 stays if the first later one from there begins at
// 4 or 5, not at 6.
void keep_followed(Spans spans, Spans later, std::int32_t gap, std::vector<Span>& kept) {
  const Span* span = spans.data();
  const Span* const last_span = span + spans.size();
  const Span* next = later.data();
  const Span* const end = next + later.size();
  while (span != last_span) {
    while (next != end && next->position < span->position) ++next;
    // No later match follows this one, nor any after it.
    if (next == end) break;
    // Most matches end too long before the next later one for it, or any after it, to follow.
    const std::int64_t next_position = next->position;
    // A span beginning at or past `next_position` is never out of reach: `next` has to be moved up
    // to it first.
    const auto out_of_reach = [next_position, gap](const Span* span) {
      return std::max<std::int64_t>(span->position, span->end() + gap) < next_position;
    };
    if (out_of_reach(span)) {
      do {
        if (++span == last_span) return;
      } while (out_of_reach(span));
      continue;
    }
    // `next` itself stays put, as a following span may end sooner: one from 1 to 6 can precede one
    // from 2 to 3.
    const Span* after = next;
    while (after != end && after->position < span->end()) ++after;
    if (after != end && after->position <= span->end() + gap) kept.push_back(*span);
    ++span;
  }
}

Proximity::Proximity(Cursors children, const std::vector<std::int32_t>& gaps)
    : children_(std::move(children)) {
  // Gaps are indexed by child, so a part keeps its own gap when children without positions are
  // left out.
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->has_positions()) parts_.push_back({children_[i].get(), gaps[i]});
  }
}

std::int32_t Proximity::advance_to(std::int32_t target) {
  // Both belong to the document being left; a list still filled would be returned for the new one.
  matches_.clear();
  for (Part& part : parts_) part.counted = 0;
  while ((target = first_common_document(children_, target)) != no_document) {
    if (parts_.empty() || matches_here()) break;
    target = common_run_end(children_);
  }
  return target;
}

void Proximity::Part::count(std::int64_t limit, PositionList positions) {
  cursor->zrswdout({current().position, limit}, positions);
  // At least one past the current match, so that counting moves on even if `limit` is not beyond
  // it.
  counted = std::max<std::int64_t>(limit, current().position + 1);
}

// From the last part backward, each keeps the matches from which the rest of the phrase follows.
bool Phrase::matches_here() {
  parts_.back().spans = parts_.back().cursor->zrswdfnd();
  for (std::size_t i = parts_.size() - 1; i > 0; --i) {
    const Spans later = parts_[i].spans;
    if (later.empty()) return false;
    Part& part = parts_[i - 1];
    part.kept.clear();
    // What begins after the last later match, nothing follows.
    const Spans own = part.cursor->matches_before(std::int64_t{later.back().position} + 1);
    keep_followed(own, later, part.gap, part.kept);
    part.spans = part.kept;
    if (part.spans.empty()) return false;
  }
  return !parts_.front().spans.empty();
}

// Puts each later part at its earliest match that continues the first part's current one.
bool Phrase::follow_first_part(bool skip_counted) {
  for (std::size_t i = 1; i < parts_.size(); ++i) {
    const std::int64_t end = parts_[i - 1].current().end();
    // A failed move leaves no current match, so it must be tested before `current()` is read.
    if (!parts_[i].move_to(skip_counted ? std::max(end, parts_[i].counted) : end) ||
        parts_[i].current().position > end + parts_[i - 1].gap) {
      return false;
    }
  }
  return true;
}

Spans Phrase::zrswdfnd() {
  if (parts_.empty() || !matches_.empty()) return matches_;
  Part& first = parts_.front();
  for (first.at = 0; first.at < first.spans.size(); ++first.at) {
    if (follow_first_part(false))
      matches_.push_back(stretching(first.current(), parts_.back().current()));
  }
  std::ranges::sort(matches_);
  return matches_;
}

void Phrase::zrswdout(Stretch stretch, PositionList positions) {
  if (parts_.empty()) return;
  Part& first = parts_.front();
  for (first.move_to(stretch.first); first.at < first.spans.size(); ++first.at) {
    if (first.current().position < first.counted || !follow_first_part(true)) continue;
    std::int64_t limit = parts_.back().current().end();
    // Nothing is marked as counted here, so a call with a larger limit can still take this match.
    if (limit > stretch.limit) return;
    // Backward, each part counts up to where the next begins: with parts at 3 and 5 and the end at
    // 6, the last counts 5 to 6 and the first 3 to 5.
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
      part->count(limit, positions);
      limit = part->current().position;
    }
  }
}

bool Near::start_at(std::int64_t position) {
  return std::ranges::all_of(
      parts_, [position](Part& part) { return part.move_to(std::max(position, part.counted)); });
}

// Moves the earliest part on until all lie within its window. That part, or null.
Proximity::Part* Near::find_window(Span& match) {
  // Only moving the earliest part can narrow the window. Every part needs a current match on
  // entry.
  for (;;) {
    const auto [low, high] = std::ranges::minmax_element(parts_, {}, &Part::current);
    if (high->current().position <= low->current().end() + low->gap) {
      match = stretching(low->current(), high->current());
      return &*low;
    }
    if (++low->at == low->spans.size()) return nullptr;
  }
}

bool Near::matches_here() {
  for (Part& part : parts_) part.spans = part.cursor->zrswdfnd();
  Span match{};
  return start_at(0) && find_window(match) != nullptr;
}

Spans Near::zrswdfnd() {
  if (parts_.empty() || !matches_.empty()) return matches_;
  for (Part& part : parts_) part.at = 0;
  Span match{};
  while (Part* low = find_window(match)) {
    matches_.push_back(match);
    // Without this step the same window would be found again.
    if (++low->at == low->spans.size()) break;
  }
  std::ranges::sort(matches_);
  return matches_;
}

void Near::zrswdout(Stretch stretch, PositionList positions) {
  Span match{};
  while (!parts_.empty() && start_at(stretch.first)) {
    const Part* low = find_window(match);
    if (!low || match.end() > stretch.limit) return;
    // Covers every position where a part could still begin in this window: if the earliest ends at
    // 3 with gap 4 and the match ends at 6, the limit is 8.
    const std::int64_t limit = std::max(low->current().end() + low->gap + 1, match.end());
    for (Part& part : parts_) part.count(std::min(limit, stretch.limit), positions);
  }
}

}  // namespace orvex
