/*
 * Block buffers are kept in a fixed table of 30 slots in the context. A reserved slot is pinned,
 * then released, and a fetch by slot number pins it again. Released memory may be dropped when a
 * new buffer would exceed the budget; the slot then keeps file, offset and size, from which the
 * fetch reads the block back. A buffer given up may stay as a spare for the next block of its
 * size.
 */
#include "engine/base/objects/block_buffers.h"

#include <algorithm>
#include <array>

namespace orvex {
namespace {

constexpr Site reserve_site{1127};
constexpr Site fetch_site{1129};

constexpr int slot_count = 30;
// Counted with each buffer that has memory: under the default budget of 8192, seven blocks of 1024
// take 7 * 1028 = 7196, and an eighth would make 8224.
constexpr std::size_t overhead = 4;

struct Buffer {
  enum class State { free, pinned, released, dropped, spare };

  State state = State::free;
  int file = no_slot;
  Offset offset = 0;
  std::size_t size = 0;
  Rereadable keep = Rereadable::no;
  Bytes memory{};
};
using State = Buffer::State;

struct ZRMFTAB {
  std::size_t budget = default_block_budget;
  std::size_t next_to_drop = 0;
  std::array<Buffer, slot_count> buffers;

  std::size_t held() const {
    std::size_t bytes = 0;
    for (const Buffer& buffer : buffers)
      bytes += buffer.memory.empty() ? 0 : buffer.size + overhead;
    return bytes;
  }

  // Drops released blocks in rotation while over the budget; one of this size lends its memory.
  Bytes memory_for(std::size_t size) {
    // One round of the slots at most. If too little can be dropped, the budget is exceeded rather
    // than the request refused.
    for (int i = 0; i < slot_count && held() + size + overhead > budget; ++i) {
      Buffer& buffer = buffers[next_to_drop];
      if (buffer.state == State::released && buffer.keep == Rereadable::yes) {
        buffer.state = State::dropped;
        // Memory lent this way still has the old block's bytes, while new memory is zeroed. Memory
        // of another size is freed at the end of this statement, which lowers `held()`.
        if (Bytes memory = std::move(buffer.memory); memory.size() == size) return memory;
      }
      next_to_drop = (next_to_drop + 1) % slot_count;
    }
    return Bytes(size);
  }

  // The address identifies the buffer, so the span must be one that the table gave out and whose
  // memory it still has.
  Buffer& holding(ByteSpan memory) {
    return *std::ranges::find(buffers, memory.data(), [](Buffer& it) { return it.memory.data(); });
  }
};

ZRMFTAB& table_of(ZRAPIH* api) { return api->state.get<ZRMFTAB>(); }

bool read_block(ZRAPIH* api, Buffer& buffer, IoFlags lock) {
  const IoFlags steps = lock.empty() ? Io::read : lock | Io::read | Io::unlock;
  const int count = zrrfio(api, buffer.file, buffer.offset, steps, ByteSpan(buffer.memory));
  if (count == std::ssize(buffer.memory)) return true;
  // A short read is reported here; a negative count is passed on as a failure without a report of
  // its own.
  if (count >= 0) zreserr(api, Error::cannot_read, fetch_site);
  return false;
}

}  // namespace

void zrmfits(ZRAPIH* api, std::uint16_t budget) { table_of(api) = {budget}; }
void zrmftts(ZRAPIH* api) { api->state.drop<ZRMFTAB>(); }

ByteSpan zrmfablk(ZRAPIH* api, int file, Offset offset, std::size_t size, Rereadable keep) {
  ZRMFTAB& table = table_of(api);
  auto buffer = std::ranges::find_if(table.buffers, [size](const Buffer& it) {
    return it.state == State::spare && it.size == size;
  });
  if (buffer == table.buffers.end()) {
    buffer = std::ranges::find(table.buffers, State::free, &Buffer::state);
    // Spares of other sizes do not count as free, so they too can lead to `busy`.
    if (buffer == table.buffers.end()) {
      zreserr(api, Error::busy, reserve_site);
      return {};
    }
    buffer->memory = table.memory_for(size);
  }
  *buffer = {State::pinned, file, offset, size, keep, std::move(buffer->memory)};
  return buffer->memory;
}

ByteSpan zrmfrblk(ZRAPIH* api, int file, Offset offset, std::size_t size, IoFlags lock,
                  Rereadable keep) {
  const ByteSpan memory = zrmfablk(api, file, offset, size, keep);
  if (memory.empty() || read_block(api, table_of(api).holding(memory), lock)) return memory;
  // Never kept as a spare, so the slot is free again after a failed read.
  zrmfcblk(api, memory, Reuse::never);
  return {};
}

// The span must not be used after this, as the next reservation may take the memory.
int zrmftblk(ZRAPIH* api, ByteSpan memory) {
  Buffer& buffer = table_of(api).holding(memory);
  buffer.state = State::released;
  return static_cast<int>(&buffer - table_of(api).buffers.data());
}

ByteSpan zrmffblk(ZRAPIH* api, int slot) {
  ZRMFTAB& table = table_of(api);
  if (slot < 0 || slot >= slot_count || table.buffers[slot].state == State::free) {
    zreserr(api, Error::bad_handle, fetch_site);
    return {};
  }
  Buffer& buffer = table.buffers[slot];
  if (buffer.state == State::dropped) {
    buffer.memory = table.memory_for(buffer.size);
    if (!read_block(api, buffer, {})) {
      // The slot stays dropped, so a later fetch tries the read again.
      buffer.memory = Bytes();
      return {};
    }
  }
  buffer.state = State::pinned;
  return buffer.memory;
}

void zrmfsblk(ZRAPIH* api, ByteSpan memory, Offset offset, Rereadable keep) {
  Buffer& buffer = table_of(api).holding(memory);
  buffer.offset = offset;
  buffer.keep = keep;
}

void zrmfcblk(ZRAPIH* api, ByteSpan memory, Reuse reuse) {
  ZRMFTAB& table = table_of(api);
  Buffer& buffer = table.holding(memory);
  if (reuse == Reuse::if_within_budget) {
    if (table.held() <= table.budget) {
      buffer.state = State::spare;
      return;
    }
    // This buffer is still pinned here, so the loop passes it over. With eight blocks of 1024
    // held, one spare goes (8224 to 7196), and then this buffer.
    for (Buffer& other : table.buffers) {
      const bool surplus = other.state == State::spare && other.size == buffer.size;
      if (surplus && table.held() > table.budget) other = {};
    }
  }
  buffer = {};
}

void forget_block_buffer(ZRAPIH* api, int slot) { table_of(api).buffers.at(slot) = {}; }

}  // namespace orvex
