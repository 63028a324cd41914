// Reading the postings of a query's terms.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "engine/base/record_file.h"
#include "engine/search/evaluation/cursor.h"
#include "engine/search/query/tree.h"

namespace orvex {

/// Long runs of positions are stepped over a block at a time by one of two loops that must agree:
/// a portable one, and one with wide loads where the processor has them.
namespace position_blocks {
/// Steps over numbers of one byte and two from `at`, counting them into `numbers`, to where a
/// longer one begins or no block is left before `end`.
using Skipper = const std::uint8_t* (*)(const std::uint8_t* at, const std::uint8_t* end,
                                        std::uint32_t& numbers);
/// Those that this processor can run, the portable one first.
std::vector<Skipper> skippers();
}  // namespace position_blocks

/// A cursor over one term. Bad postings end it and set `zrsquit`.
class TermCursor final : public Cursor {
 public:
  TermCursor(ZRAPIH* api, const ZRQNODE& term, std::uint32_t& score);

  Offset offset() const { return next_offset_; }
  Offset length() const { return end_offset_ - next_offset_; }

  /// Says where the postings are: all in memory that is followed by `stop_bytes` markers, or at an
  /// offset of a record file from which they are read a buffer at a time.
  void read_from(ByteView whole);
  void read_from(int slot, Offset offset, std::size_t buffer_size);
  static constexpr std::size_t stop_bytes = 16;
  static void append_stop_bytes(Bytes& bytes);

  Spans zrswdfnd() override;
  void zrswdout(Stretch stretch, PositionList positions) override;

 private:
  std::int32_t advance_to(std::int32_t target) override;
  bool zrsrfilb();
  std::int32_t report_damage();

  ZRAPIH* api_;
  std::int32_t extent_;
  std::uint32_t& score_;

  int slot_ = no_slot;
  Offset next_offset_;
  Offset end_offset_;
  std::size_t buffer_size_ = 0;
  Bytes buffer_;

  /// The bytes in memory that are still to be read, from the next document's number on.
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool ended_ = false;
  std::int32_t last_read_ = 0;
  /// The current document's positions, encoded and, once asked for, decoded. Every decoded span
  /// is written over, so the room for them is not cleared first.
  const std::uint8_t* positions_ = nullptr;
  std::uint32_t count_ = 0;
  std::unique_ptr<Span[]> spans_;
  std::uint32_t room_ = 0;
  std::uint32_t decoded_ = 0;
};

/// Shares out memory among the terms. Short postings are read whole, neighbours in one go.
class PostingsBuffers {
 public:
  enum class Spill : bool { no, if_short_of_memory };

  bool zrqtropt(ZRAPIH* api, std::vector<TermCursor*> terms, int slot, std::size_t room,
                Spill spill);

 private:
  bool read_whole(ZRAPIH* api, std::span<TermCursor* const> terms, int slot);

  std::deque<Bytes> runs_;
};

}  // namespace orvex
