// Chains of slots in a catalog's data file, and the list of free ones.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/store/catalog/state.h"

namespace orvex {

struct Chain {
  std::vector<SlotNumber> slots;
  Bytes data;  ///< The data bytes of all its slots.
};

class SlotStore {
 public:
  explicit SlotStore(ZRCATSTATE& catalog) : catalog_(catalog) {}

  /// Reads a whole chain. One that is cut, loops, or leads into another's slots is an error.
  std::optional<Chain> read(SlotNumber first, RecordId owner);

  /// Adds slots to `slots` until there are `count`: free ones, then new ones at the file's end.
  /// Nothing is written; `free_head` moves past those taken.
  bool choose(std::vector<SlotNumber>& slots, std::size_t count, SlotNumber& free_head);

  /// Lays the data, padded with zeros, into the slots, and links the last to `tail`.
  bool write(std::span<const SlotNumber> slots, ByteView data, RecordId owner, SlotNumber tail = 0);

  /// Frees a chain: puts it, but for its first `kept` slots, at the front of the free list.
  bool zrcbpfre(const Chain& chain, std::size_t kept = 0);

 private:
  struct Slot {
    ByteView data;
    RecordId owner;
    SlotNumber next;
  };

  std::optional<Slot> load(SlotNumber number, RecordId owner, bool is_long_chain);
  std::optional<Slot> slot_in(ByteView bytes, RecordId owner);
  bool exceeds_record_limit(std::size_t slot_count);
  void report_damage();
  void drop_stale_window();
  bool measure_file();
  bool write_run(SlotNumber first, ByteView run);

  ZRCATSTATE& catalog_;
  SlotNumber last_slot_ = 0;
  Tenure measured_in_ = no_tenure;
  // Slots read ahead, since a chain's are mostly adjacent. Without the change lock they serve only
  // one operation.
  Tenure window_read_in_ = no_tenure;
  Bytes window_;
  SlotNumber window_start_ = 0;
  std::size_t window_slots_ = 0;
  // The last run written outside the window, since a record that is rewritten is mostly read
  // again at once, and reading it into the window would push out the records around it.
  Tenure written_in_ = no_tenure;
  Bytes written_;
  SlotNumber written_start_ = 0;
};

}  // namespace orvex
