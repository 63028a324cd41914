// Reading the postings of a query's terms.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "engine/base/record_file.h"
#include "engine/search/evaluation/cursor.h"
#include "engine/search/evaluation/position_blocks.h"
#include "engine/search/evaluation/read_ahead.h"
#include "engine/search/query/tree.h"

namespace orvex {

/// A cursor over one term. Bad postings end it and set `zrsquit`, and so does a list that ends
/// after another number of documents or positions than the term's counts, where the dictionary has
/// them, or that
/// names a document above the highest that it is limited to.
class TermCursor final : public Cursor {
 public:
  TermCursor(ZRAPIH* api, const ZRQNODE& term, std::uint32_t& score);
  // Its batch may lie in its own member.
  TermCursor(const TermCursor&) = delete;
  TermCursor& operator=(const TermCursor&) = delete;

  void limit_documents(std::int32_t highest) { highest_document_ = highest; }

  Offset offset() const { return next_offset_; }
  Offset length() const { return end_offset_ - next_offset_; }

  /// Says where the postings are: all in memory that is followed by `stop_bytes` markers, or at an
  /// offset of a record file from which they are read a buffer at a time.
  void read_from(ByteView whole);
  void read_from(int slot, Offset offset, std::size_t buffer_size);
  static constexpr std::size_t stop_bytes = 64;
  static void append_stop_bytes(Bytes& bytes);
  /// For postings that are read a buffer at a time, and before the first: reads them ahead on a
  /// thread of their own. Whether one could be had.
  bool read_ahead();

  Spans zrswdfnd() override;
  Spans matches_before(std::int64_t limit) override {
    if (decoded_ == count_ || (decoded_ != 0 && spans_[decoded_ - 1].position >= limit))
      return {spans_.get(), decoded_};
    return decode_before(limit);
  }
  void zrswdout(Stretch stretch, PositionList positions) override;
  /// As `zrswdout` with no positions to list counts a stretch up to `limit` that begins where the
  /// match at `place` does, of those it gave for the current document; the place after the last
  /// one counted.
  std::size_t count_from(std::size_t place, std::int64_t limit) {
    const Spans words = matches_before(limit);
    for (; place < words.size() && words[place].position < limit; ++place) ++score_;
    return place;
  }

  /// For a reader that wants no more of each document than how often it holds the term: the
  /// documents from the next on, as many as come in one go. They last until the next call, and
  /// none is left for `zrsdcfnd`. Empty at the end, and when the postings are bad or cannot be
  /// read.
  std::span<const position_blocks::Document> take_documents();
  /// Puts it at one of the documents that `take_documents` gave last, for its positions to be read
  /// and counted.
  void stand_at(const position_blocks::Document& document) {
    decoded_ = 0;
    count_ = document.count;
    positions_ = document.positions;
  }

 private:
  std::int32_t advance_to(std::int32_t target) override;
  /// The first document of the batch from `target` on, or 0 when the batch has run out.
  std::int32_t take_from_batch(std::int32_t target);
  [[gnu::noinline]] std::int32_t read_on(std::int32_t target);
  void make_batch(Offset postings_length);
  bool read_batch();
  std::int32_t read_one();
  bool zrsrfilb();
  /// As `zrsrfilb`, with the pieces read ahead: whether it read on, or failed, or was left to it.
  enum class Filled : std::uint8_t { yes, no, left };
  Filled take_ahead();
  Filled gather_ahead();
  /// Ends the reading ahead, keeping what is unread in the buffer.
  void read_on_alone();
  std::int32_t report_damage();
  bool holds_its_documents() const;
  [[gnu::noinline]] void count_positions(Stretch stretch, PositionList positions);
  /// Decodes on from where it stopped to the first position at `limit` or later.
  Spans decode_before(std::int64_t limit);

  ZRAPIH* api_;
  std::int32_t extent_;
  std::uint32_t& score_;

  int slot_ = no_slot;
  Offset next_offset_;
  Offset end_offset_;
  std::size_t buffer_size_ = 0;
  Bytes buffer_;
  std::unique_ptr<ReadAhead> ahead_;
  std::size_t next_piece_ = 0;

  /// The bytes in memory that are still to be read, from the next document's number on.
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool ended_ = false;
  std::int32_t last_read_ = 0;
  /// 0 when the dictionary does not count them.
  std::int32_t term_documents_;
  std::int32_t documents_read_ = 0;
  std::int32_t term_occurrences_;
  std::int64_t occurrences_read_ = 0;
  std::int32_t highest_document_ = highest_position;
  /// Documents read ahead in one go, handed out from `batch_next_` on. Sound documents that lie
  /// wholly in memory are read so; any other one number by number.
  std::array<position_blocks::Document, 4> short_batch_;
  std::unique_ptr<position_blocks::Document[]> long_batch_;
  std::span<position_blocks::Document> batch_;
  const position_blocks::Document* batch_next_ = nullptr;
  const position_blocks::Document* batch_end_ = nullptr;
  /// The current document's positions, encoded and, as far as asked for, decoded. Every span in the
  /// room has the term's extent from the start, and each decoded position is written over the one
  /// before.
  const std::uint8_t* positions_ = nullptr;
  std::uint32_t count_ = 0;
  std::unique_ptr<Span[]> spans_;
  std::uint32_t room_ = 0;
  std::uint32_t decoded_ = 0;
  /// Where decoding goes on, and the last position decoded.
  const std::uint8_t* undecoded_ = nullptr;
  std::int64_t last_decoded_ = -1;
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
