/*
 * Objects' directory entries and data blocks are read and written here as parts of one file of
 * 1024-byte blocks. `create` or `survey` must come first, since they fill the index block list and
 * the free room map that the other methods rely on. Reads go through `load`, which keeps the last
 * block in the context's buffer table, and writes through `store`, which forgets that buffer. A
 * scratch file collects its blocks in `held_` instead of writing them at once. `Turn` brackets an
 * operation on a shared file.
 */
#include "engine/base/objects/block_file.h"

#include <algorithm>

#include "engine/base/objects/block_buffers.h"

namespace orvex {
namespace {

using ZRMFFILE::block_size;
using ZRMFFILE::IndexHeader;

constexpr Site block_site{682};
// Entry locks start at offset 16, behind the first index header, so they never fall on this byte.
constexpr Offset file_lock_byte = 0;
// 8 MiB of block data.
constexpr std::size_t most_held_blocks = 8192;

Offset offset_of(std::size_t block) { return static_cast<Offset>(block * block_size); }

}  // namespace

BlockFile::BlockFile(RecordFile file, OpenFlags flags, Use use)
    : file_(std::move(file)),
      flags_(flags),
      use_(use),
      order_(flags.has(Open::binary) ? ZRMFFILE::native_order() : ByteOrder::big) {}

// The buffer table belongs to the context and would otherwise keep the slot taken after this file
// is gone.
BlockFile::~BlockFile() { forget_last_read(); }

BlockFile::Turn::Turn(BlockFile& file) : file_(file) {
  // Turns nest: creating a named object searches for the name within its own turn. The outermost
  // one alone locks and unlocks.
  if (file_.turns_++ > 0 || !file_.is_shared()) return;
  file_.forget_last_read();
  // The index list is empty until `create` or `survey` has run, and a new file has no chain to
  // read yet. Later, rereading it picks up blocks that others have added.
  granted_ = file_.file_.lock(file_lock_byte) &&
             (file_.index_blocks_.empty() || file_.read_directory_chain());
}

BlockFile::Turn::~Turn() {
  if (--file_.turns_ > 0 || !file_.is_shared()) return;
  const ErrorKeeper keeper(file_.api());
  file_.file_.unlock(file_lock_byte);
}

bool BlockFile::report_damage() {
  return reject(api(), Error::not_a_multi_object_file, block_site);
}

bool BlockFile::create() {
  Bytes block = IndexHeader{}.encode(order_);
  block.resize(block_size);
  index_blocks_ = {0};
  // An index block counts as full, so no data is placed in it.
  free_room_ = {0};
  return store(0, block);
}

bool BlockFile::survey() {
  if (!read_directory_chain()) return false;
  for (std::size_t number = 1; number < block_count(); ++number) {
    // `data_block` is called for its side effect too: it records the free room of the block.
    if (!std::ranges::binary_search(index_blocks_, number) && !data_block(number)) return false;
  }
  return true;
}

bool BlockFile::read_directory_chain() {
  const Offset size = file_.size();
  if (size <= 0 || size % block_size != 0 || size > offset_of(ZRMFFILE::most_blocks)) {
    return report_damage();
  }
  // Must precede the loop, as `load` refuses numbers beyond the map. Blocks that others appended
  // count as full until `data_block` reads them.
  free_room_.resize(size / block_size);

  std::vector<BlockNumber> chain;
  IndexHeader first;
  BlockNumber number = 0;
  do {
    Block block;
    if (!load(number, block)) return false;
    const IndexHeader header = IndexHeader::decode(block, order_);
    if (number == 0) first = header;
    // Index blocks are only ever appended, so a chain that does not climb is a loop.
    const bool loops = header.next != 0 && header.next <= number;
    // A file opened in the wrong byte order fails here, its version 3 being read as 0x0300 = 768.
    if (first.version != IndexHeader::current_version || loops) return report_damage();
    if (header.magic != first.magic) return reject(api(), Error::unsupported, block_site);
    chain.push_back(number);
    number = header.next;
  } while (number != 0);
  // Replaced only when the whole chain is good; a failure leaves the old list.
  index_blocks_ = std::move(chain);
  return true;
}

int BlockFile::entry_count() const {
  const std::size_t entries = index_blocks_.size() * IndexHeader::entries;
  // The cap keeps 0xFFFF from being an object number: 1041 index blocks would have 65583 entries,
  // but 65535 are counted and the last object is 65534.
  return static_cast<int>(std::min<std::size_t>(entries, ZRMFFILE::deleted_object));
}

// The object must be below `entry_count()`. With index blocks 0 and 5, object 64 is entry 1 of
// block 5: 5 * 1024 + 16 + 16 = 5152.
Offset BlockFile::entry_offset(int object) const {
  return offset_of(index_blocks_[object / IndexHeader::entries]) + IndexHeader::encoded_size +
         object % IndexHeader::entries * Entry::encoded_size;
}

std::optional<BlockFile::Entry> BlockFile::entry(int object) {
  const Offset offset = entry_offset(object);
  Block block;
  if (!load(offset / block_size, block)) return std::nullopt;
  ByteReader in(ByteView(block).subspan(offset % block_size), order_);
  return Entry::decode(in);
}

bool BlockFile::put_entry(int object, const Entry& entry) {
  Bytes bytes;
  ByteWriter out(bytes, order_);
  entry.encode(out);
  return store(entry_offset(object), bytes);
}

bool BlockFile::lock_entry(int object) {
  // Another process may have changed the entry since it was read, so the next `entry` must go to
  // the file.
  forget_last_read();
  return use_ == Use::scratch || file_.lock(entry_offset(object));
}

void BlockFile::unlock_entry(int object) {
  const ErrorKeeper keeper(api());
  if (use_ != Use::scratch) file_.unlock(entry_offset(object));
}

// The block is written before anything points at it.
bool BlockFile::add_index_block() {
  const std::size_t number = block_count();
  const auto rewrite = [this](BlockNumber which, auto change) {
    Block block;
    if (!load(which, block)) return false;
    IndexHeader header = IndexHeader::decode(block, order_);
    change(header);
    // Writes the 16 header bytes alone; the entries behind them stay.
    return store(offset_of(which), header.encode(order_));
  };
  Block first;
  if (!load(0, first)) return false;
  // Takes over the magic of block 0, because a chain with differing ones is refused when it is
  // read.
  Bytes block = IndexHeader{.magic = IndexHeader::decode(first, order_).magic}.encode(order_);
  block.resize(block_size);
  // `store` also refuses number 65536, before it could be cut to 16 bits in the link.
  if (!store(offset_of(number), block)) return false;
  free_room_.push_back(0);
  if (!rewrite(index_blocks_.back(), [&](IndexHeader& last) { last.next = number; })) return false;
  index_blocks_.push_back(number);
  // Block 0 is loaded afresh, so the link just set in it survives when it was the last index
  // block.
  return rewrite(0, [&](IndexHeader& header) { header.count = index_blocks_.size(); });
}

std::optional<BlockFile::DataBlock> BlockFile::data_block(BlockNumber number) {
  Block block;
  if (!load(number, block)) return std::nullopt;
  auto decoded = DataBlock::decode(block, order_);
  // A damaged link can lead to an index block, whose bytes might still decode as segments.
  if (!decoded || std::ranges::binary_search(index_blocks_, number)) {
    report_damage();
    return std::nullopt;
  }
  free_room_[number] = decoded->free_bytes();
  return decoded;
}

bool BlockFile::put_data_block(std::size_t number, const DataBlock& block) {
  if (!store(offset_of(number), block.encode(order_))) return false;
  free_room_.resize(std::max(block_count(), number + 1));
  free_room_[number] = block.free_bytes();
  return true;
}

bool BlockFile::load(BlockNumber number, Block& block) {
  if (number >= block_count()) return report_damage();
  if (const auto held = held_.find(number); held != held_.end()) {
    block = held->second;
    return true;
  }
  // At this point the buffer holds either the wanted block or nothing.
  if (number != last_read_) forget_last_read();
  const ByteSpan buffer =
      last_read_buffer_ != no_slot
          ? zrmffblk(api(), last_read_buffer_)
          : zrmfrblk(api(), file_.slot(), offset_of(number), block_size, {}, Rereadable::yes);
  if (buffer.empty()) return false;
  std::ranges::copy(buffer, block.begin());
  last_read_ = number;
  // The caller has a copy, so the buffer is not left pinned and the table may reclaim its memory.
  last_read_buffer_ = zrmftblk(api(), buffer);
  return true;
}

// The bytes must lie within one block, as the number is taken from the offset alone.
bool BlockFile::store(Offset offset, ByteView bytes) {
  if (offset >= offset_of(ZRMFFILE::most_blocks)) {
    return reject(api(), Error::file_too_big, block_site);
  }
  const auto number = static_cast<BlockNumber>(offset / block_size);
  Block block{};
  // A part of a scratch block is laid over its present contents. A lasting file needs no such
  // read, since just the given bytes are written.
  if (use_ == Use::scratch && bytes.size() < block_size && !load(number, block)) return false;
  forget_last_read();
  if (use_ == Use::lasting) return file_.write(offset, bytes);
  std::ranges::copy(bytes, block.begin() + offset % block_size);
  held_[number] = block;
  return held_.size() <= most_held_blocks || write_held_blocks();
}

bool BlockFile::write_held_blocks() {
  // Ascending order, so the file grows from its end without gaps. After a failure the map is still
  // complete.
  for (const auto& [number, block] : held_) {
    if (!file_.write(offset_of(number), block)) return false;
  }
  held_.clear();
  return true;
}

void BlockFile::forget_last_read() {
  if (last_read_buffer_ == no_slot) return;
  forget_block_buffer(api(), std::exchange(last_read_buffer_, no_slot));
}

}  // namespace orvex
