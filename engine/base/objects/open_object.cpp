/*
 * Presents an object's chain of segments as one run of bytes. Opening walks the chain once and
 * remembers each segment as an extent: its block, the offset where it starts and its size. Reads
 * and writes take a turn on the file, find the extent under the cursor, load its block again and,
 * for a write, store it back. The size, link and first block of a written object change only in
 * memory until close stores the entry, which also ends the writer's claim.
 */
#include "engine/base/objects/open_object.h"

#include <algorithm>

#include "engine/base/dates.h"

namespace orvex {
namespace {

using ZRMFFILE::Segment;

constexpr Site open_site{837};
constexpr int block_shift = 16;

// A free entry has type 0 and is turned away before its other fields are looked at. A record
// larger than a block's data can't have been stored, so that entry is damaged.
Error refusal(const BlockFile::Entry& entry) {
  if (entry.type == 0) return Error::not_found;
  if (entry.record_size > BlockFile::DataBlock::most_data) return Error::not_a_multi_object_file;
  return entry.writers != 0 ? Error::no_access : Error::none;
}

}  // namespace

OpenObject::OpenObject(BlockFile& file, int number, OpenFlags mode, const BlockFile::Entry& entry)
    : file_(file), number_(number), mode_(mode), entry_(entry) {}

// A writer holds the entry's lock from reading the entry until its claim is stored, so two
// processes can't both find writers at 0. The work sits in a lambda so that each of its early
// returns still reaches unlock_entry. Readers claim nothing and take no lock.
std::unique_ptr<OpenObject> OpenObject::open(BlockFile& file, int number, OpenFlags mode) {
  const auto claim = [&]() -> std::unique_ptr<OpenObject> {
    const auto entry = file.entry(number);
    if (!entry) return nullptr;
    if (const Error error = refusal(*entry); error != Error::none) {
      zreserr(file.api(), error, open_site);
      return nullptr;
    }
    auto object = std::make_unique<OpenObject>(file, number, mode, *entry);
    if (!object->read_chain()) return nullptr;
    if (!mode.has(Open::write)) return object;
    object->entry_.writers = 1;
    // Either branch stores the entry with writers set to 1, since remove_segments writes it too.
    const bool keeps_data = mode.has_any(Open::read | Open::append);
    const bool claimed =
        keeps_data ? file.put_entry(number, object->entry_) : object->remove_segments();
    return claimed ? std::move(object) : nullptr;
  };

  const BlockFile::Turn turn(file);
  if (!turn) return nullptr;
  if (number < 0 || number >= file.entry_count()) {
    zreserr(file.api(), Error::bad_argument, open_site);
    return nullptr;
  }
  if (!mode.has(Open::write)) return claim();
  if (!file.lock_entry(number)) return nullptr;
  auto object = claim();
  file.unlock_entry(number);
  return object;
}

// Until this has run, the stored entry still counts a writer and refusal turns away every opener.
// An object open only for reading has nothing to store.
bool OpenObject::close() {
  if (!mode_.has(Open::write)) return true;
  entry_.time = static_cast<std::uint32_t>(zrutime());
  entry_.writers = 0;
  const BlockFile::Turn turn(file_);
  return turn && file_.put_entry(number_, entry_);
}

bool OpenObject::read_chain() {
  entry_.size = 0;
  for (BlockNumber number = entry_.first_block; number != 0;) {
    auto block = file_.data_block(number);
    if (!block) return false;
    const Segment* segment = block->segment_of(number_);
    // A sound chain visits a block at most once, so as many extents as the file has blocks means
    // that it loops. Without this check the walk would never end.
    const bool loops = extents_.size() == file_.block_count();
    if (!segment || loops || whole_records(segment->data.size()) != segment->data.size()) {
      return file_.report_damage();
    }
    extents_.push_back({number, entry_.size, segment->data.size()});
    entry_.size += segment->data.size();
    number = segment->next;
  }
  return true;
}

// The entry lets go of the chain first, so that an interruption can only waste room.
bool OpenObject::remove_segments() {
  entry_.size = entry_.first_block = 0;
  if (!file_.put_entry(number_, entry_)) return false;
  for (const Extent& extent : std::exchange(extents_, {})) {
    auto block = file_.data_block(extent.block);
    if (!block) return false;
    // Other objects may have segments in the same block, and those must stay.
    std::erase_if(block->segments, [this](const Segment& it) { return it.object == number_; });
    if (!file_.put_data_block(extent.block, *block)) return false;
  }
  return true;
}

// Finds the first extent that starts after the cursor and steps back one. With extents at 0 and
// 924 and a size of 1848, cursor 923 gives the first, and 924 gives the second, as does 1848, the
// end. There must be at least one extent.
const OpenObject::Extent& OpenObject::extent_at_cursor() const {
  return *std::prev(std::ranges::upper_bound(extents_, cursor, {}, &Extent::start));
}

// The block is loaded anew, so its segment is checked against the remembered size; callers can
// then index up to extent.size.
std::optional<OpenObject::DataBlock> OpenObject::block_of(const Extent& extent) {
  auto block = file_.data_block(extent.block);
  if (!block) return std::nullopt;
  const Segment* segment = block->segment_of(number_);
  if (segment && segment->data.size() >= extent.size) return block;
  file_.report_damage();
  return std::nullopt;
}

std::size_t OpenObject::whole_records(std::size_t bytes) const {
  return record_size() == 0 ? bytes : bytes - bytes % record_size();
}

std::optional<std::size_t> OpenObject::read(ByteSpan into) {
  const BlockFile::Turn turn(file_);
  if (!turn) return std::nullopt;
  std::size_t done = 0;
  while (done < into.size() && cursor < size()) {
    const Extent& extent = extent_at_cursor();
    auto block = block_of(extent);
    if (!block) return std::nullopt;
    const std::size_t skipped = cursor - extent.start;
    const std::size_t count = std::min(extent.size - skipped, into.size() - done);
    std::copy_n(block->segment_of(number_)->data.begin() + skipped, count, into.begin() + done);
    done += count;
    cursor += count;
  }
  return done;
}

// The order matters: appending starts only once the cursor has reached the end. With 84-byte
// records, a size of 924 and the cursor at 840, a write of 252 bytes overwrites 84 and appends
// 168.
bool OpenObject::write(ByteView data) {
  const BlockFile::Turn turn(file_);
  if (!turn) return false;
  while (!data.empty() && cursor < size()) {
    if (!overwrite(data)) return false;
  }
  if (!data.empty() && !extents_.empty() && last_segment_grows_ && !grow_last_segment(data)) {
    return false;
  }
  while (!data.empty()) {
    if (!add_segment(data)) return false;
  }
  return true;
}

// Each of these writes what it can and takes that off the front of `data`.
bool OpenObject::overwrite(ByteView& data) {
  const Extent& extent = extent_at_cursor();
  auto block = block_of(extent);
  if (!block) return false;
  const std::size_t skipped = cursor - extent.start;
  const std::size_t count = std::min(extent.size - skipped, data.size());
  std::ranges::copy(data.first(count), block->segment_of(number_)->data.begin() + skipped);
  data = data.subspan(count);
  cursor += count;
  return file_.put_data_block(extent.block, *block);
}

bool OpenObject::grow_last_segment(ByteView& data) {
  Extent& last = extents_.back();
  auto block = block_of(last);
  if (!block) return false;
  Bytes& held = block->segment_of(number_)->data;
  // Bytes from the segment's end to the next multiple of 4, which growth may use as well: 97 bytes
  // held give 3, and 924 give 0.
  const std::size_t padding = -held.size() % 4;
  const ByteView added =
      data.first(std::min(data.size(), whole_records(block->free_bytes() + padding)));
  if (added.empty()) return true;
  held.insert(held.end(), added.begin(), added.end());
  if (!file_.put_data_block(last.block, *block)) return false;
  last.size += added.size();
  cursor = entry_.size += added.size();
  data = data.subspan(added.size());
  return true;
}

// An old block with room for a record, else a new one. No block is tried twice.
std::optional<std::pair<std::size_t, OpenObject::DataBlock>> OpenObject::block_with_room() {
  const std::size_t needed = Segment::header_size + std::max<std::size_t>(record_size(), 1);
  while (first_untried_block_ < file_.block_count()) {
    const std::size_t number = first_untried_block_++;
    if (file_.free_room(number) < needed) continue;
    auto block = file_.data_block(number);
    if (!block) return std::nullopt;
    // An object has at most one segment in a block, because segment_of and go_to tell segments
    // apart by object and block alone.
    if (block->free_bytes() >= needed && !block->segment_of(number_)) {
      return std::pair(number, std::move(*block));
    }
  }
  // One past the last block, so storing it makes the file longer.
  return std::pair(file_.block_count(), DataBlock{});
}

bool OpenObject::add_segment(ByteView& data) {
  auto found = block_with_room();
  if (!found) return false;
  auto& [number, block] = *found;
  const ByteView added =
      data.first(std::min(data.size(), whole_records(block.free_bytes() - Segment::header_size)));
  const std::uint32_t first_record = record_size() == 0 ? 0 : size() / record_size() + 1;
  block.segments.push_back(
      {static_cast<std::uint16_t>(number_), 0, first_record, Bytes(added.begin(), added.end())});
  // The segment is stored before the previous one points to it, so a stored link never leads to a
  // block that lacks it.
  if (!file_.put_data_block(number, block)) return false;

  if (extents_.empty()) {
    entry_.first_block = number;
  } else {
    auto previous = block_of(extents_.back());
    if (!previous) return false;
    previous->segment_of(number_)->next = number;
    if (!file_.put_data_block(extents_.back().block, *previous)) return false;
  }
  extents_.push_back({static_cast<BlockNumber>(number), size(), added.size()});
  last_segment_grows_ = true;
  cursor = entry_.size += added.size();
  data = data.subspan(added.size());
  return true;
}

// Block 2 with 84 bytes skipped gives 0x20054. Data blocks start at 1, so 0 is free to mean an
// object without segments.
std::uint32_t OpenObject::place() const {
  if (extents_.empty()) return 0;
  const Extent& extent = extent_at_cursor();
  return std::uint32_t{extent.block} << block_shift | (cursor - extent.start);
}

bool OpenObject::go_to(std::uint32_t place) {
  if (place == 0) {
    cursor = 0;
    return true;
  }
  const auto extent = std::ranges::find(extents_, place >> block_shift, &Extent::block);
  const auto offset = static_cast<std::uint16_t>(place);
  // An offset equal to the size is allowed, since that is the place of a cursor at the object's
  // end.
  if (extent == extents_.end() || offset > extent->size) return false;
  cursor = extent->start + offset;
  return true;
}

bool OpenObject::segment_is_full() const {
  return !extents_.empty() && file_.free_room(extent_at_cursor().block) < record_size();
}

}  // namespace orvex
