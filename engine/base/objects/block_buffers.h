// The context's table of block buffers. A holder releases a buffer and fetches it again by its slot
// number; if memory ran over the budget meanwhile, the block is read back from its file. The table
// never writes.
#pragma once

#include <cstdint>

#include "engine/base/record_file.h"

namespace orvex {

inline constexpr std::uint16_t default_block_budget = 8192;

/// Whether a released buffer may be dropped, its block being current in the file.
enum class Rereadable : bool { no, yes };

/// Starts the table with a budget in bytes; frees it. The size that it is accounted at.
void zrmfits(ZRAPIH* api, std::uint16_t budget);
void zrmftts(ZRAPIH* api);
constexpr int zrmfszts() { return 612; }

/// Reserves a pinned buffer for a block; reserves one and reads the block. Empty on failure.
ByteSpan zrmfablk(ZRAPIH* api, int file, Offset offset, std::size_t size, Rereadable keep);
ByteSpan zrmfrblk(ZRAPIH* api, int file, Offset offset, std::size_t size, IoFlags lock,
                  Rereadable keep);

/// Releases a pinned buffer and gives its slot number; fetches and pins it again.
int zrmftblk(ZRAPIH* api, ByteSpan buffer);
ByteSpan zrmffblk(ZRAPIH* api, int slot);

/// Says which block a pinned buffer now holds.
void zrmfsblk(ZRAPIH* api, ByteSpan buffer, Offset offset, Rereadable keep);

enum class Reuse : bool { if_within_budget, never };
/// Gives a pinned buffer up.
void zrmfcblk(ZRAPIH* api, ByteSpan buffer, Reuse reuse);
/// Gives a released one up.
void forget_block_buffer(ZRAPIH* api, int slot);

}  // namespace orvex
