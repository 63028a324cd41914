#include "engine/search/evaluation/position_blocks.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/store/dictionary/postings.h"

namespace orvex {
namespace {

// Positions are stepped over eight bytes at a time, and two such windows are loaded at once. In
// long postings nearly all of them take one byte or two, and then the high bits of a window's bytes
// tell where its numbers begin; a window with a longer number or a marker is read one by one from
// there.
struct alignas(4) Window {
  std::uint8_t starts;  ///< The bytes that begin a number, the first byte's bit lowest.
  std::uint8_t count;
  std::uint8_t length;  ///< 9 when a number of two bytes begins at the last byte.
};

constexpr std::size_t window_size = 8;

constexpr std::array<Window, 256> windows = [] {
  std::array<Window, 256> table{};
  for (unsigned high_bits = 0; high_bits < table.size(); ++high_bits) {
    Window& window = table[high_bits];
    unsigned at = 0;
    for (; at < window_size; at += (high_bits >> at & 1) + 1) {
      window.starts |= 1 << at;
      ++window.count;
    }
    window.length = static_cast<std::uint8_t>(at);
  }
  return table;
}();

// The high bit of each of eight bytes, the first byte's lowest. The multiplier moves the eighth
// byte's bit up by none, the first's by 49, and no two of the products meet.
constexpr unsigned high_bits_of(std::uint64_t word) {
  return static_cast<unsigned>((word & 0x8080808080808080) * 0x0002040810204081 >> 56);
}
static_assert(high_bits_of(0x80) == 0x01 && high_bits_of(0x80FF7F0000000000) == 0xC0);

// Without a processor instruction for it, a table counts the bits of a byte sooner than a call.
constexpr std::array<std::uint8_t, 256> bits_set = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    table[byte] = static_cast<std::uint8_t>(std::popcount(byte));
  }
  return table;
}();

std::uint64_t window_at(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The high bits of sixteen bytes, the first byte's lowest, and the bytes whose two high bits are
// set.
struct TwoWindows {
  unsigned high;
  unsigned both_high;
};

TwoWindows two_windows_at(const std::uint8_t* at) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return {
      static_cast<unsigned>(_mm_movemask_epi8(bytes)),
      static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(bytes, _mm_add_epi8(bytes, bytes))))};
#else
  const std::uint64_t first = window_at(at);
  const std::uint64_t second = window_at(at + window_size);
  return {high_bits_of(first) | high_bits_of(second) << window_size,
          high_bits_of(first & first << 1) | high_bits_of(second & second << 1) << window_size};
#endif
}

// Long runs of positions are stepped over a block of 64 bytes at a time, whose high bits are taken
// as one word. A byte with the high bit that begins a number makes the next byte its second, which
// begins none whatever its bits. After a byte without the high bit a number always begins, so in a
// run of bytes with it every other byte begins one, from the first of the run on, and the byte
// after a run of odd length is a second byte.
constexpr std::size_t block_size = 64;

struct BlockBits {
  std::uint64_t high;
  std::uint64_t both_high;
};

BlockBits block_at(const std::uint8_t* at) {
  constexpr std::size_t part_size = 2 * window_size;
  BlockBits bits{0, 0};
#pragma GCC unroll 4
  for (std::size_t part = 0; part < block_size / part_size; ++part) {
    const auto [high, both_high] = two_windows_at(at + part * part_size);
    bits.high |= std::uint64_t{high} << part * part_size;
    bits.both_high |= std::uint64_t{both_high} << part * part_size;
  }
  return bits;
}

// The second bytes of numbers in a block whose first byte begins one. A run that begins at an odd
// byte is moved past its end by adding its first bit, so that the second bytes of every run are
// found at the same places against the even bytes.
constexpr std::uint64_t second_bytes_of(std::uint64_t high) {
  constexpr std::uint64_t even_bytes = 0x5555555555555555;
  const std::uint64_t after_high = high << 1;
  const std::uint64_t odd_run_starts = high & ~even_bytes & ~after_high;
  const std::uint64_t even_runs = (odd_run_starts + high) << 1;
  return (even_bytes ^ even_runs) & after_high;
}
static_assert(second_bytes_of(0b1) == 0b10 && second_bytes_of(0b11) == 0b10 &&
              second_bytes_of(0b1110) == 0b10100 && second_bytes_of(0b11100) == 0b101000);

// Without a processor instruction for it, the bits are added in ever wider fields.
constexpr unsigned ones_in(std::uint64_t word) {
  word -= word >> 1 & 0x5555555555555555;
  word = (word & 0x3333333333333333) + (word >> 2 & 0x3333333333333333);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<unsigned>(word * 0x0101010101010101 >> 56);
}
static_assert(ones_in(0) == 0 && ones_in(~std::uint64_t{0}) == 64 &&
              ones_in(0x8000000000000101) == 3);

// How a block is loaded and its bits counted: portably, or where the processor can, in two halves
// and one instruction. Which runs is chosen once.
struct PortableBlocks {
  static BlockBits at(const std::uint8_t* at) { return block_at(at); }
  static unsigned ones(std::uint64_t word) { return ones_in(word); }
};

#if defined(__x86_64__)
[[gnu::target("avx2,popcnt")]] BlockBits wide_block_at(const std::uint8_t* at) {
  constexpr std::size_t half_size = block_size / 2;
  BlockBits bits{0, 0};
  for (std::size_t half = 0; half < 2; ++half) {
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + half * half_size));
    const __m256i both = _mm256_and_si256(bytes, _mm256_add_epi8(bytes, bytes));
    bits.high |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes))}
                 << half * half_size;
    bits.both_high |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(both))}
                      << half * half_size;
  }
  return bits;
}

struct WideBlocks {
  [[gnu::target("avx2,popcnt")]] static BlockBits at(const std::uint8_t* at) {
    return wide_block_at(at);
  }
  [[gnu::target("avx2,popcnt")]] static unsigned ones(std::uint64_t word) {
    return std::popcount(word);
  }
};

bool wide_blocks_run() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }();
  return wide;
}
#endif

// Steps over blocks of numbers of one byte and two, counting them, to where a longer one or a
// marker begins, or to where no block is left before `end`.
template <class Blocks>
[[gnu::always_inline]] inline const std::uint8_t* skip_blocks_of(const std::uint8_t* at,
                                                                 const std::uint8_t* end,
                                                                 std::uint32_t& numbers) {
  while (end - at > std::ptrdiff_t{block_size}) {
    const auto [high, both_high] = Blocks::at(at);
    const std::uint64_t starts = ~second_bytes_of(high);
    if (const std::uint64_t longer = starts & both_high; longer != 0) {
      const int before = std::countr_zero(longer);
      numbers += Blocks::ones(starts & ((std::uint64_t{1} << before) - 1));
      return at + before;
    }
    numbers += Blocks::ones(starts);
    // The last byte may begin a number of two bytes.
    at += block_size + ((starts & high) >> (block_size - 1));
  }
  return at;
}

// Out of line, so that short documents do without the loop's constants.
[[gnu::noinline]] const std::uint8_t* skip_short_blocks(const std::uint8_t* at,
                                                        const std::uint8_t* end,
                                                        std::uint32_t& numbers) {
  return skip_blocks_of<PortableBlocks>(at, end, numbers);
}

#if defined(__x86_64__)
[[gnu::noinline, gnu::target("avx2,popcnt")]] const std::uint8_t* skip_short_wide_blocks(
    const std::uint8_t* at, const std::uint8_t* end, std::uint32_t& numbers) {
  return skip_blocks_of<WideBlocks>(at, end, numbers);
}

const std::uint8_t* skip_blocks(const std::uint8_t* at, const std::uint8_t* end,
                                std::uint32_t& numbers) {
  static const position_blocks::Skipper skipper =
      wide_blocks_run() ? skip_short_wide_blocks : skip_short_blocks;
  return skipper(at, end, numbers);
}
#else
const std::uint8_t* skip_blocks(const std::uint8_t* at, const std::uint8_t* end,
                                std::uint32_t& numbers) {
  return skip_short_blocks(at, end, numbers);
}
#endif

// Counts the numbers of a window before the first of `longer`, and gives where that begins.
const std::uint8_t* up_to_longer(const std::uint8_t* at, Window window, unsigned longer,
                                 std::uint32_t& numbers) {
  const int before = std::countr_zero(longer);
  numbers += bits_set[window.starts & ((1U << before) - 1)];
  return at + before;
}

// Steps over two windows, or one when it ends at its own end, counting their numbers. False, with
// `at` there, where a number of three or five bytes or a marker begins.
[[gnu::always_inline]] inline bool step_over_windows(const std::uint8_t*& at,
                                                     std::uint32_t& numbers) {
  constexpr unsigned window_bits = (1U << window_size) - 1;
  const auto [high, both_high] = two_windows_at(at);
  const Window first = windows[high & window_bits];
  if (const unsigned longer = first.starts & both_high; longer != 0) {
    at = up_to_longer(at, first, longer, numbers);
    return false;
  }
  numbers += first.count;
  if (first.length > window_size) {
    at += first.length;
    return true;
  }
  const Window second = windows[high >> window_size];
  if (const unsigned longer = second.starts & both_high >> window_size; longer != 0) {
    at = up_to_longer(at + window_size, second, longer, numbers);
    return false;
  }
  numbers += second.count;
  at += window_size + second.length;
  return true;
}

// Steps over numbers of one byte and two, counting them, to where a longer one or a marker begins
// or to near `end`. Numbers of three or five bytes, and markers, begin with two high bits. Most
// documents hold a word a few times, and their positions end within the first windows; a block
// costs more than those, and pays only in longer runs.
const std::uint8_t* skip_short_numbers(const std::uint8_t* at, const std::uint8_t* end,
                                       std::uint32_t& numbers) {
  constexpr int steps_before_blocks = 1;
  for (int steps = 0; end - at > std::ptrdiff_t{2 * window_size};) {
    if (!step_over_windows(at, numbers)) return at;
    if (++steps != steps_before_blocks) continue;
    at = skip_blocks(at, end, numbers);
    if (*at >= ZRVARINT::three_bytes) return at;
  }
  while (end - at > std::ptrdiff_t{window_size}) {
    const std::uint64_t word = window_at(at);
    const Window window = windows[high_bits_of(word)];
    if (const unsigned longer = window.starts & high_bits_of(word & word << 1); longer != 0)
      return up_to_longer(at, window, longer, numbers);
    numbers += window.count;
    at += window.length;
  }
  return at;
}

// The most that one step to the next document may be, where it takes one byte or two.
constexpr std::int32_t largest_short_step =
    ((ZRVARINT::three_bytes - ZRVARINT::two_bytes) << 8) - 1;

// Begins a document at `at` into `document`, when the step to its number is short and not 0.
inline bool begin_document(const std::uint8_t* at, std::int32_t& last,
                           position_blocks::Document& document) {
  using namespace ZRVARINT;
  // In long postings nearly every step takes one byte, so this branch is nearly always foreseen.
  const std::uint8_t first = at[0];
  std::int32_t step = first;
  std::size_t length = 1;
  if (first >= two_bytes) {
    if (first >= three_bytes) return false;
    step = (first - two_bytes) << 8 | at[1];
    length = 2;
  }
  if (step == 0) return false;
  document.number = last += step;
  document.positions = at + length;
  return true;
}

// Whole documents are read by one loop over blocks that goes on from one document to the next
// within a block. Markers are one byte, and a byte's high bit matters only where it begins a
// number, so the high bits of the bytes that have both are cleared: a marker then counts as a
// number of one byte, after which the next document's number begins, and the starts of numbers
// hold on past it. Only a number of three or five bytes, rare in long postings, makes the loop
// begin its next block where that number ends. The loop stops short of a document that is damaged,
// whose number is three bytes or more away from the last, or whose marker lies past `end`, and
// leaves it to the number-by-number reader.
template <class Blocks>
[[gnu::always_inline]] inline std::size_t read_documents(
    const std::uint8_t*& next, const std::uint8_t* end, std::int32_t last,
    std::span<position_blocks::Document> into) {
  // Near the highest number a document's step is checked on its own.
  const auto most_steps = static_cast<std::int32_t>(into.size()) * largest_short_step;
  if (into.empty() || next >= end || last >= no_document - most_steps) return 0;
  position_blocks::Document* out = into.data();
  position_blocks::Document* const out_end = out + into.size();
  if (!begin_document(next, last, *out)) return 0;

  const std::uint8_t* read_to = next;
  const auto done = [&] {
    next = read_to;
    return static_cast<std::size_t>(out - into.data());
  };
  // The starts of the document's number and of its marker are counted too.
  constexpr std::uint32_t not_positions = 2;
  std::uint32_t count = -not_positions;
  // Blocks follow each other, so that the next one's load does not wait for this one's bits; a
  // number of two bytes that begins at the end of one makes the next pass over its first byte.
  std::uint64_t passed = 0;
  for (const std::uint8_t* base = next; base < end;) {
    const BlockBits bits = Blocks::at(base);
    const std::uint8_t* after = base + block_size;
    const std::uint64_t high = bits.high & ~bits.both_high & ~passed;
    std::uint64_t starts = ~second_bytes_of(high) & ~passed;
    std::uint64_t longer = starts & bits.both_high;
    for (; longer != 0; longer &= longer - 1) {
      const std::uint8_t* const found = base + static_cast<unsigned>(std::countr_zero(longer));
      if (found >= end) return done();
      const std::uint64_t through = longer ^ (longer - 1);
      count += Blocks::ones(starts & through);
      starts &= ~through;
      if (*found != postings::next_document) {
        // The term's last document ends the batch, as any other marker does.
        if (*found == postings::end_of_term && count != 0) {
          out++->count = count;
          read_to = found + 1;
        }
        if (ZRVARINT::is_marker(*found)) return done();
        after = found + ZRVARINT::length(*found);
        break;
      }
      if (count == 0) return done();
      out++->count = count;
      read_to = found + 1;
      if (out == out_end || !begin_document(read_to, last, *out)) return done();
      count = -not_positions;
    }
    passed = 0;
    if (longer == 0) {
      count += Blocks::ones(starts);
      passed = (starts & high) >> (block_size - 1);
    }
    base = after;
  }
  return done();
}

[[gnu::noinline]] std::size_t read_portably(const std::uint8_t*& next, const std::uint8_t* end,
                                            std::int32_t last,
                                            std::span<position_blocks::Document> into) {
  return read_documents<PortableBlocks>(next, end, last, into);
}

#if defined(__x86_64__)
[[gnu::noinline, gnu::target("avx2,popcnt")]] std::size_t read_widely(
    const std::uint8_t*& next, const std::uint8_t* end, std::int32_t last,
    std::span<position_blocks::Document> into) {
  return read_documents<WideBlocks>(next, end, last, into);
}
#endif

}  // namespace

const std::uint8_t* position_blocks::skip_positions(const std::uint8_t* at, const std::uint8_t* end,
                                                    std::uint32_t& count) {
  using namespace ZRVARINT;
  std::uint32_t numbers = 0;
  for (;;) {
    at = skip_short_numbers(at, end, numbers);
    if (is_marker(*at)) break;
    at += length(*at);
    ++numbers;
  }
  count = numbers;
  return at;
}

std::vector<position_blocks::Skipper> position_blocks::skippers() {
  std::vector<Skipper> found{skip_short_blocks};
#if defined(__x86_64__)
  if (wide_blocks_run()) found.push_back(skip_short_wide_blocks);
#endif
  return found;
}

std::vector<position_blocks::Reader> position_blocks::readers() {
  std::vector<Reader> found{read_portably};
  if (fastest_reader() != read_portably) found.push_back(fastest_reader());
  return found;
}

position_blocks::Reader position_blocks::fastest_reader() {
#if defined(__x86_64__)
  return wide_blocks_run() ? read_widely : read_portably;
#else
  return read_portably;
#endif
}

}  // namespace orvex
