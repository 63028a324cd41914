// Stepping over and reading the positions of a term's documents a block of bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

/// Positions are read a block at a time, by whole documents where they lie in memory and stepped
/// over otherwise. Each loop comes in two that must agree: a portable one, and one with wide loads
/// where the processor has them.
namespace position_blocks {
/// Steps over numbers of one byte and two from `at`, counting them into `numbers`, to where a
/// longer one begins or no block is left before `end`.
using Skipper = const std::uint8_t* (*)(const std::uint8_t* at, const std::uint8_t* end,
                                        std::uint32_t& numbers);
/// Those that this processor can run, the portable one first.
std::vector<Skipper> skippers();

/// A document read whole: its number, how many positions it has and where they begin.
struct Document {
  std::int32_t number;
  std::uint32_t count;
  const std::uint8_t* positions;
};
/// Reads into `into` the documents that follow document `last` from `at`, where one begins, while
/// they are sound, their numbers are less than three bytes away from the one before and their
/// markers lie before `end`, and moves `at` past the last one's marker; how many. It stops after
/// the term's last document. It may read a block of 64 bytes from any byte before `end`.
using Reader = std::size_t (*)(const std::uint8_t*& at, const std::uint8_t* end, std::int32_t last,
                               std::span<Document> into);
/// Those that this processor can run, the portable one first.
std::vector<Reader> readers();
/// The one that runs fastest here.
Reader fastest_reader();

/// Steps over a document's positions from `at` to the marker after them, and counts them into
/// `count`. Reads at most to `end` a window at a time, and on from there number by number, so a
/// marker must follow in memory.
const std::uint8_t* skip_positions(const std::uint8_t* at, const std::uint8_t* end,
                                   std::uint32_t& count);
}  // namespace position_blocks

}  // namespace orvex
