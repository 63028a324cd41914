// A catalog's index file, with the block of entries last read.
//
// Changes are written at once: one held back could be lost with the process after the slots that
// it names had been reused.
#pragma once

#include <optional>

#include "engine/store/catalog/state.h"

namespace orvex {

class EntryIndex {
 public:
  EntryIndex(ZRCATSTATE& catalog, RecordFile file);

  bool has_magic() const;
  const RecordFile& file() const { return file_; }

  /// The highest record id in the file now, or -1; and the same as last seen.
  RecordId count();
  RecordId known_count() const { return count_; }
  /// In shared access, the id of the one entry held.
  RecordId block_start() const { return block_start_; }

  /// A lock is taken when the entry has to be read, and kept until another block is read.
  std::optional<IndexEntry> fetch(RecordId id, MoveMode mode = {});
  /// The ids between the last and a higher one become free entries.
  bool store(RecordId id, const IndexEntry& entry);
  /// Leaves the first slot as it is in the file.
  bool store_status(RecordId id, const IndexEntry& entry);

  /// Leaves a held entry locked.
  bool release();
  void forget() { block_.clear(); }

  /// Among sharers, keeps the entry of `id` locked against other processes until `let_go`,
  /// through the releases of single operations. An id that no entry has yet is held once
  /// `hold_new` is told it.
  bool hold(RecordId id);
  /// Locks the entry that a write is about to store, when a hold waits for one.
  bool hold_new(RecordId id);
  bool let_go();
  /// Forgets entries that were read before the change lock was taken.
  void forget_stale() {
    if (!catalog_.is_current(block_read_in_)) forget();
  }
  bool close() { return file_.close(); }

 private:
  Offset offset_of(RecordId id) const { return Offset{id} * catalog_.info.entry_size; }
  bool is_held(RecordId block) const { return held_ != 0 && block == held_; }
  ByteSpan cached(RecordId id);
  bool load(RecordId id, MoveMode mode);

  ZRCATSTATE& catalog_;
  RecordFile file_;
  RecordId count_ = 0;
  Tenure counted_in_ = no_tenure;
  RecordId block_entries_;
  Tenure block_read_in_ = no_tenure;
  RecordId block_start_ = 0;
  Bytes block_;
  MoveMode lock_;  ///< What is held on the block's first byte.
  RecordId held_ = 0;
  bool holds_new_ = false;
};

}  // namespace orvex
