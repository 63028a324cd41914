// The cursors that look at where their children stand in a document: phrase and near.
#pragma once

#include <optional>

#include "engine/search/evaluation/cursor.h"

namespace orvex {

/// Keeps those of `spans` that a later match begins at most `gap` after the end of.
void keep_followed(Spans spans, Spans later, std::int32_t gap, std::vector<Span>& kept);

class Proximity : public Cursor {
 public:
  /// `gaps` has each child's slack. A child without positions only has to match the document.
  Proximity(Cursors children, const std::vector<std::int32_t>& gaps);

  std::int32_t run_end() final {
    return parts_.empty() ? common_run_end(children_) : Cursor::run_end();
  }
  bool has_positions() const final { return !parts_.empty(); }

 protected:
  struct Part {
    Cursor* cursor;
    std::int32_t gap;
    /// Its matches in the current document that are still in question: those of its cursor, or
    /// the few of them that it keeps.
    Spans spans{};
    std::vector<Span> kept{};
    /// Where it has been counted up to, and which of its matches is being looked at.
    std::int64_t counted = 0;
    std::size_t at = 0;

    const Span& current() const { return spans[at]; }
    /// Moves to its first match at or after a position; false when there is none. Where the
    /// current one begins before it, so do all those before.
    bool move_to(std::int64_t position) {
      at = at < spans.size() && spans[at].position < position
               ? place_after(spans, at, position)
               : spans.size() - from_position(spans, position).size();
      return at < spans.size();
    }
    void count(std::int64_t limit, PositionList positions);
  };

  std::vector<Part> parts_;
  std::vector<Span> matches_;

 private:
  std::int32_t advance_to(std::int32_t target) final;
  virtual bool matches_here() = 0;

  Cursors children_;
};

/// Each child follows the one before, at most that one's gap after its end.
class Phrase final : public Proximity {
 public:
  using Proximity::Proximity;

  Spans zrswdfnd() override;
  void zrswdout(Stretch stretch, PositionList positions) override;

 private:
  bool matches_here() override;
  bool follow_first_part(bool skip_counted);
};

/// All children begin at most the first one's gap after its end, in any order.
class Near final : public Proximity {
 public:
  using Proximity::Proximity;

  Spans zrswdfnd() override;
  void zrswdout(Stretch stretch, PositionList positions) override;

 private:
  bool matches_here() override;
  bool start_at(std::int64_t position);
  Part* find_window(Span& match);
};

}  // namespace orvex
