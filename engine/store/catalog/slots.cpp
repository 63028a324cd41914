/*
 * Stores data in chains of slots, each of which holds data bytes, its owner's record id and the
 * number of the next slot. `load` looks for a slot in the last written run, then in the read-ahead
 * window, then in the file, and `write_run` keeps both copies in step. They outlive one operation
 * only while the change lock is held. To store data, a caller gets slot numbers from `choose` and
 * passes them to `write`.
 */
#include "engine/store/catalog/slots.h"

#include <algorithm>
#include <bit>

namespace orvex {
namespace {

constexpr Site read_site{1081};
constexpr Site write_site{1102};

constexpr RecordId no_owner = 0;
constexpr std::size_t read_ahead_bytes = 2048;
constexpr std::size_t long_read_ahead_bytes = 65536;

bool has_repeats(std::vector<SlotNumber> slots) {
  std::ranges::sort(slots);
  return std::ranges::adjacent_find(slots) != slots.end();
}

// Any loop brings a chain back to the slot that it had at the last power of two.
bool closes_loop(const std::vector<SlotNumber>& slots, SlotNumber next) {
  // With six slots, `next` is compared with the fourth. In 5, 6, 7 and back to 6, the link of the
  // third slot is compared with slots[1], and the loop is found. `slots` must not be empty.
  return next == slots[std::bit_floor(slots.size()) - 1];
}

}  // namespace

void SlotStore::report_damage() { zreserr(catalog_.api, Error::catalog_inconsistent, read_site); }

void SlotStore::drop_stale_window() {
  if (!catalog_.is_current(window_read_in_)) window_slots_ = 0;
}

bool SlotStore::measure_file() {
  if (catalog_.is_current(measured_in_)) return true;
  const Offset size = catalog_.data.size();
  if (size < 0) return false;
  last_slot_ =
      static_cast<SlotNumber>((size - catalog_.info.header_size) / catalog_.info.slot_size);
  measured_in_ = catalog_.tenure();
  return true;
}

bool SlotStore::write_run(SlotNumber first, ByteView run) {
  const std::size_t slot_size = catalog_.info.slot_size;
  if (!catalog_.data.write(catalog_.info.slot_offset(first), run)) {
    // A failed write may have changed part of the run on disk, so the copies and the measured size
    // are given up.
    measured_in_ = window_read_in_ = written_in_ = no_tenure;
    return false;
  }
  const std::size_t written_slots = written_.size() / slot_size;
  bool is_in_window = true;
  for (ByteView rest = run; !rest.empty(); rest = rest.subspan(slot_size)) {
    const SlotNumber number =
        first + static_cast<SlotNumber>((run.size() - rest.size()) / slot_size);
    last_slot_ = std::max(last_slot_, number);
    // `load` looks here before the window, so a copy left old would hide the new bytes.
    if (number >= written_start_ && number - written_start_ < written_slots) {
      std::ranges::copy(rest.first(slot_size), &written_[(number - written_start_) * slot_size]);
    }
    if (number < window_start_ || number - window_start_ >= window_slots_) {
      is_in_window = false;
      continue;
    }
    std::ranges::copy(rest.first(slot_size), &window_[(number - window_start_) * slot_size]);
  }
  if (!is_in_window) {
    written_.assign(run.begin(), run.end());
    written_start_ = first;
    written_in_ = catalog_.tenure();
  }
  return true;
}

std::optional<SlotStore::Slot> SlotStore::slot_in(ByteView bytes, RecordId owner) {
  const ZRCATINFO& info = catalog_.info;
  ByteReader in(bytes);
  // Braces evaluate their parts from left to right, so the reads take data, owner and link in the
  // order of the bytes. The data is a view into a shared buffer and must be copied before the next
  // load.
  const Slot slot{in.bytes(info.slot_data_size()),
                  static_cast<RecordId>(in.number(info.link_width())),
                  static_cast<SlotNumber>(in.number(info.link_width()))};
  if (slot.owner == owner) return slot;
  report_damage();
  return std::nullopt;
}

std::optional<SlotStore::Slot> SlotStore::load(SlotNumber number, RecordId owner,
                                               bool is_long_chain) {
  const ZRCATINFO& info = catalog_.info;
  const std::size_t written_slots = written_.size() / info.slot_size;
  if (catalog_.is_current(written_in_) && number >= written_start_ &&
      number - written_start_ < written_slots) {
    return slot_in(ByteView(written_).subspan((number - written_start_) * info.slot_size), owner);
  }
  if (number < window_start_ || number - window_start_ >= window_slots_) {
    // If the window holds slots 10 to 25, a long chain that asks for 26 gets the larger read.
    const bool runs_on = is_long_chain && number - window_start_ == window_slots_;
    const std::size_t size =
        std::max<std::size_t>(runs_on ? long_read_ahead_bytes : read_ahead_bytes, info.slot_size);
    if (window_.size() < size) window_.resize(size);
    const Offset offset = info.slot_offset(number);
    const int count =
        offset > largest_offset ? 0 : catalog_.data.read(offset, ByteSpan(window_).first(size));
    // The read may have overwritten the buffer, so the old range is given up before the result is
    // checked.
    window_slots_ = 0;
    if (count < 0) return std::nullopt;
    window_read_in_ = catalog_.tenure();
    window_start_ = number;
    // A slot cut off by the end of the read does not count: 2048 bytes of 100-byte slots give 20.
    window_slots_ = count / info.slot_size;
  }
  if (window_slots_ > 0) {
    return slot_in(ByteView(window_).subspan((number - window_start_) * info.slot_size), owner);
  }
  report_damage();
  return std::nullopt;
}

// Another process may have raised the limit since the header was read.
bool SlotStore::exceeds_record_limit(std::size_t slot_count) {
  if (slot_count <= catalog_.info.slots_per_record) return false;
  return zrcb0rd(catalog_) != 0 || slot_count > catalog_.info.slots_per_record;
}

std::optional<Chain> SlotStore::read(SlotNumber first, RecordId owner) {
  drop_stale_window();
  Chain chain;
  for (SlotNumber number = first; number != 0;) {
    const auto slot = load(number, owner, chain.data.size() >= read_ahead_bytes / 2);
    if (!slot) return std::nullopt;
    chain.slots.push_back(number);
    chain.data.insert(chain.data.end(), slot->data.begin(), slot->data.end());
    number = slot->next;
    if (closes_loop(chain.slots, number) || exceeds_record_limit(chain.slots.size())) {
      report_damage();
      return std::nullopt;
    }
  }
  return chain;
}

bool SlotStore::choose(std::vector<SlotNumber>& slots, std::size_t count, SlotNumber& free_head) {
  drop_stale_window();
  const std::size_t given = slots.size();
  while (slots.size() < count && free_head != 0) {
    const auto slot = load(free_head, no_owner, false);
    if (!slot) return false;
    slots.push_back(std::exchange(free_head, slot->next));
  }
  // A slot met twice, or one that the caller already had, means a damaged free list. Using it
  // would give one slot two places in a chain.
  if (slots.size() > given && (has_repeats(slots) || std::ranges::count(slots, free_head) != 0)) {
    report_damage();
    return false;
  }
  if (slots.size() == count) return true;

  if (!measure_file()) return false;
  // `last_slot_` moves in `write_run`, not here, so a second call before the write would choose
  // the same new slots.
  SlotNumber last = last_slot_;
  if (last + count - slots.size() > catalog_.info.largest_link()) {
    zreserr(catalog_.api, Error::number_too_wide, write_site);
    return false;
  }
  while (slots.size() < count) slots.push_back(++last);
  return true;
}

bool SlotStore::write(std::span<const SlotNumber> slots, ByteView data, RecordId owner,
                      SlotNumber tail) {
  const ZRCATINFO& info = catalog_.info;
  Bytes run;
  run.reserve(slots.size() * info.slot_size);
  ByteWriter out(run);
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const bool is_last = i + 1 == slots.size();
    // Once the data runs out, the remaining slots are filled with zeros. Data beyond the last slot
    // is not written, so `slots` must be long enough.
    const ByteView part = data.first(std::min(data.size(), info.slot_data_size()));
    data = data.subspan(part.size());
    out.padded_text(text_of(part), info.slot_data_size());
    out.number(owner, info.link_width());
    out.number(is_last ? tail : slots[i + 1], info.link_width());
    // Neighbouring slots share one file write: 4, 5 and 9 go out as 4 with 5, then 9.
    if (!is_last && slots[i + 1] == slots[i] + 1) continue;
    if (!write_run(slots[run_start], run)) return false;
    run.clear();
    run_start = i + 1;
  }
  return true;
}

// The head moves last, so an interruption leaks the slots but never damages the list.
bool SlotStore::zrcbpfre(const Chain& chain, std::size_t kept) {
  if (kept >= chain.slots.size()) return true;
  ZRCATINFO changed = catalog_.info;
  // Freeing 8, 9, 3 with one kept, while the free list starts at 5, links 9 to 3 and 3 to 5 and
  // makes 9 the head. Slot 8 is not rewritten and still links to 9, so ending the kept part is the
  // caller's work.
  changed.free_head = chain.slots[kept];
  return write(std::span(chain.slots).subspan(kept),
               ByteView(chain.data).subspan(kept * changed.slot_data_size()), no_owner,
               catalog_.info.free_head) &&
         zrcb0wr(catalog_, changed) == 0;
}

}  // namespace orvex
