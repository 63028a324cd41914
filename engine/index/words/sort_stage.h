// The sort stage of a word pass: from the sort buffer, through segments in work files, to the one
// sorted segment of the collection's sort file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/index/free_space.h"
#include "engine/index/words/segments.h"
#include "engine/store/sort_buffer.h"

namespace orvex {

class SortStage {
 public:
  explicit SortStage(const IndexRun& run);

  /// Empties the sort file and activates the buffer.
  bool zrisin();
  /// Until `zrisix`.
  ZRISB& buffer() { return *buffer_; }

  /// The word data so far: what has been written, and what the buffer holds.
  std::int64_t bytes_written() const { return writer_ ? writer_->size() : 0; }
  std::int64_t zrislim() const {
    return bytes_written() + static_cast<std::int64_t>(buffer_->zrisbl());
  }
  std::int64_t entries() const {
    return flushed_entries_ + static_cast<std::int64_t>(buffer_->zrisbn());
  }

  /// Adds the check entry and leaves everything in the sort file. False after a failure, which is
  /// logged, or an interruption.
  bool zrisix();

 private:
  struct Output {
    std::string path;
    RecordFile file;
  };

  Output create_work_file(IndexFile which) const;
  int write_segment(DealtBatch batch);
  bool zridmrg(std::size_t memory);
  bool explain(const std::string& path) const;

  const IndexRun& run_;
  std::optional<ZRISB> buffer_;
  Output sorted_;
  Output work_;
  std::optional<SegmentWriter> writer_;
  bool finishing_ = false;
  int segments_ = 0;
  std::int64_t flushed_entries_ = 0;
};

}  // namespace orvex
