#include "engine/search/evaluation/postings.h"

#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/base/search_lists.h"
#include "engine/search/failure.h"
#include "engine/store/dictionary/postings.h"

namespace orvex {
namespace {

constexpr Site damage_site{331};
constexpr Site fill_site{352};
constexpr Site plan_site{368};
constexpr Site spill_site{1176};
constexpr int bad_read_code = 11;
constexpr int bad_data_code = 18;

constexpr std::size_t largest_buffer = 32768;
constexpr std::size_t smallest_buffer = 8;
// Reading fewer bytes at a time costs more in system calls than the memory is worth.
constexpr std::size_t least_worth_reading = 4096;

constexpr std::size_t most_listed_positions = 8191;
constexpr std::int32_t first_unlisted_position = 0x1000000;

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

// Steps over blocks of numbers of one byte and two, counting them, to where a longer one or a
// marker begins, or to where no block is left before `end`. Out of line, so that short documents
// do without its constants.
[[gnu::noinline]] const std::uint8_t* skip_short_blocks(const std::uint8_t* at,
                                                        const std::uint8_t* end,
                                                        std::uint32_t& numbers) {
  while (end - at > std::ptrdiff_t{block_size}) {
    const auto [high, both_high] = block_at(at);
    const std::uint64_t starts = ~second_bytes_of(high);
    if (const std::uint64_t longer = starts & both_high; longer != 0) {
      const int before = std::countr_zero(longer);
      numbers += ones_in(starts & ((std::uint64_t{1} << before) - 1));
      return at + before;
    }
    numbers += ones_in(starts);
    // The last byte may begin a number of two bytes.
    at += block_size + ((starts & high) >> (block_size - 1));
  }
  return at;
}

#if defined(__x86_64__)
// Where the processor can, a block is loaded in two halves and its bits are counted in one
// instruction. Which of the two loops runs is chosen once.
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

// As `skip_short_blocks`.
[[gnu::noinline, gnu::target("avx2,popcnt")]] const std::uint8_t* skip_short_wide_blocks(
    const std::uint8_t* at, const std::uint8_t* end, std::uint32_t& numbers) {
  while (end - at > std::ptrdiff_t{block_size}) {
    const auto [high, both_high] = wide_block_at(at);
    const std::uint64_t starts = ~second_bytes_of(high);
    if (const std::uint64_t longer = starts & both_high; longer != 0) {
      const int before = std::countr_zero(longer);
      numbers += std::popcount(starts & ((std::uint64_t{1} << before) - 1));
      return at + before;
    }
    numbers += std::popcount(starts);
    at += block_size + ((starts & high) >> (block_size - 1));
  }
  return at;
}

using BlockSkipper = const std::uint8_t* (*)(const std::uint8_t*, const std::uint8_t*,
                                             std::uint32_t&);

BlockSkipper block_skipper() {
  __builtin_cpu_init();
  const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return wide ? skip_short_wide_blocks : skip_short_blocks;
}

const std::uint8_t* skip_blocks(const std::uint8_t* at, const std::uint8_t* end,
                                std::uint32_t& numbers) {
  static const BlockSkipper skipper = block_skipper();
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

// Steps over a document's positions to the marker after them, and counts them. Reads at most to
// `end` a window at a time, and on from there number by number.
const std::uint8_t* skip_positions(const std::uint8_t* at, const std::uint8_t* end,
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

// Whole documents are read by one loop over blocks that goes on from one document to the next
// within a block. Markers are one byte, and a byte's high bit matters only where it begins a
// number, so the high bits of the bytes that have both are cleared: a marker then counts as a
// number of one byte, after which the next document's number begins, and the starts of numbers
// hold on past it. Only a number of three or five bytes, rare in long postings, makes the loop
// begin its next block where that number ends. The loop stops short of a document that is damaged,
// whose number is three bytes or more away from the last, or whose marker lies past `end`, and
// leaves it to the number-by-number reader.
struct PortableBlocks {
  static BlockBits at(const std::uint8_t* at) { return block_at(at); }
  static unsigned ones(std::uint64_t word) { return ones_in(word); }
};

// The most that one step to the next document may be, where it takes one byte or two.
constexpr std::int32_t largest_short_step =
    ((ZRVARINT::three_bytes - ZRVARINT::two_bytes) << 8) - 1;

// Begins a document at `at` into `document`, when the step to its number is short and not 0.
inline bool begin_document(const std::uint8_t* at, std::int32_t& last,
                           position_blocks::Document& document) {
  using namespace ZRVARINT;
  // In long postings nearly every step takes one byte, so here a branch wins.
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
struct WideBlocks {
  [[gnu::target("avx2,popcnt")]] static BlockBits at(const std::uint8_t* at) {
    return wide_block_at(at);
  }
  [[gnu::target("avx2,popcnt")]] static unsigned ones(std::uint64_t word) {
    return std::popcount(word);
  }
};

[[gnu::noinline, gnu::target("avx2,popcnt")]] std::size_t read_widely(
    const std::uint8_t*& next, const std::uint8_t* end, std::int32_t last,
    std::span<position_blocks::Document> into) {
  return read_documents<WideBlocks>(next, end, last, into);
}

position_blocks::Reader chosen_reader() {
  return block_skipper() == skip_short_wide_blocks ? read_widely : read_portably;
}
#else
position_blocks::Reader chosen_reader() { return read_portably; }
#endif

// Fails unless all of `into` could be read.
bool read_postings(ZRAPIH* api, int slot, Offset offset, ByteSpan into) {
  const int count = zrrfio(api, slot, offset, Io::read, into);
  if (count == std::ssize(into)) return true;
  if (count >= 0) zreserr(api, count == 0 ? Error::cannot_seek : Error::end_of_data, fill_site);
  zrserror(api, fill_site, count > 0 ? bad_data_code : bad_read_code);
  return false;
}

// The largest buffer size at which all the terms fit; 0 when none does.
std::size_t buffer_size_for(std::span<TermCursor* const> terms, std::size_t room) {
  for (std::size_t size = largest_buffer; size >= smallest_buffer; size /= 2) {
    const auto add = [size](std::size_t sum, TermCursor* term) {
      return sum + std::min<std::size_t>(term->length(), size);
    };
    if (std::accumulate(terms.begin(), terms.end(), std::size_t{0}, add) <= room) return size;
  }
  return 0;
}

// Copies long postings to the spill file, one after another.
bool zrqrfspl(ZRAPIH* api, std::span<TermCursor* const> terms, int slot, std::size_t buffer_size) {
  Offset written = 0;
  Bytes chunk(largest_buffer);
  for (TermCursor* term : terms) {
    for (Offset done = 0; done < term->length(); done += std::ssize(chunk)) {
      const ByteSpan part =
          ByteSpan(chunk).first(std::min(std::ssize(chunk), term->length() - done));
      if (zrrfio(api, slot, term->offset() + done, Io::read, part) != std::ssize(part) ||
          zrrfio(api, spill_slot(api), written + done, Io::write, part) < 0) {
        return reject(api, Error::spill_failed, spill_site);
      }
    }
    term->read_from(spill_slot(api), written, buffer_size);
    written += term->length();
  }
  return true;
}

}  // namespace

std::vector<position_blocks::Skipper> position_blocks::skippers() {
  std::vector<Skipper> found{skip_short_blocks};
#if defined(__x86_64__)
  if (block_skipper() != skip_short_blocks) found.push_back(skip_short_wide_blocks);
#endif
  return found;
}

std::vector<position_blocks::Reader> position_blocks::readers() {
  std::vector<Reader> found{read_portably};
  if (chosen_reader() != read_portably) found.push_back(chosen_reader());
  return found;
}

void count_words(Spans words, Stretch stretch, std::uint32_t& score, PositionList positions) {
  for (const Span word : from_position(words, stretch.first)) {
    if (word.position >= stretch.limit) break;
    ++score;
    if (positions && positions->size() < most_listed_positions &&
        word.position < first_unlisted_position) {
      positions->push_back(static_cast<PositionRecord>(word.position) << 8 | word.extent);
    }
  }
}

TermCursor::TermCursor(ZRAPIH* api, const ZRQNODE& term, std::uint32_t& score)
    : api_(api),
      extent_(term.extent),
      score_(score),
      next_offset_(term.postings.offset),
      end_offset_(term.postings.offset + term.postings.length) {}

void TermCursor::append_stop_bytes(Bytes& bytes) {
  bytes.insert(bytes.end(), stop_bytes, ZRVARINT::first_marker);
}

void TermCursor::read_from(ByteView whole) {
  next_ = whole.data();
  end_ = next_ + whole.size();
  next_offset_ = end_offset_;
  make_batch(std::ssize(whole));
}

void TermCursor::read_from(int slot, Offset offset, std::size_t buffer_size) {
  slot_ = slot;
  end_offset_ = offset + length();
  next_offset_ = offset;
  buffer_size_ = buffer_size;
  make_batch(length());
}

// Long postings take a batch of many documents. A wide query has many terms, most of them with
// short postings, which do as well with a few and so take little room.
void TermCursor::make_batch(Offset postings_length) {
  constexpr Offset long_postings = 8192;
  constexpr std::size_t long_batch = 32;
  if (postings_length < long_postings) {
    batch_ = short_batch_;
  } else {
    if (!long_batch_) {
      long_batch_ = std::make_unique_for_overwrite<position_blocks::Document[]>(long_batch);
    }
    batch_ = {long_batch_.get(), long_batch};
  }
  batch_next_ = batch_end_ = nullptr;
}

// Keeps what is unread and reads on. The buffer grows for a document that does not fit.
bool TermCursor::zrsrfilb() {
  const std::size_t kept = end_ - next_;
  const std::size_t added = std::min<Offset>(std::max(buffer_size_, kept), length());
  std::copy(next_, end_, buffer_.begin());
  buffer_.resize(kept + added);
  if (!read_postings(api_, slot_, next_offset_, ByteSpan(buffer_).subspan(kept))) return false;
  next_offset_ += static_cast<Offset>(added);
  append_stop_bytes(buffer_);
  next_ = buffer_.data();
  end_ = next_ + kept + added;
  return true;
}

std::int32_t TermCursor::report_damage() {
  if (zrsquit == Error::none) {
    zreserr(api_, Error::index_damaged, damage_site);
    zrserror(api_, damage_site, bad_data_code);
    zrsquit = Error::work_area_exhausted;
  }
  return no_document;
}

std::int32_t TermCursor::advance_to(std::int32_t target) {
  decoded_ = 0;
  if (const std::int32_t found = take_from_batch(target); found != 0) return found;
  return read_on(target);
}

std::int32_t TermCursor::take_from_batch(std::int32_t target) {
  for (const position_blocks::Document* document = batch_next_; document != batch_end_;
       ++document) {
    if (document->number >= target) {
      batch_next_ = document + 1;
      count_ = document->count;
      positions_ = document->positions;
      return document->number;
    }
  }
  batch_next_ = batch_end_;
  return 0;
}

std::int32_t TermCursor::read_on(std::int32_t target) {
  while (!ended_) {
    if (read_batch()) {
      if (const std::int32_t found = take_from_batch(target); found != 0) return found;
    } else if (const std::int32_t read = read_one(); read >= target) {
      return read;
    }
  }
  return no_document;
}

bool TermCursor::read_batch() {
  static const position_blocks::Reader reader = chosen_reader();
  const std::size_t read = reader(next_, end_, last_read_, batch_);
  batch_next_ = batch_.data();
  batch_end_ = batch_next_ + read;
  if (read == 0) return false;
  last_read_ = batch_end_[-1].number;
  ended_ = next_[-1] == postings::end_of_term;
  return true;
}

// Reads the next document number by number, with more of the postings where it does not end in
// memory; its number, or `no_document` when the postings are damaged or cannot be read.
std::int32_t TermCursor::read_one() {
  for (;;) {
    const std::uint8_t* at = next_;
    const std::int32_t step = at == end_ ? 0 : ZRVARINT::decode(at);
    const std::uint8_t* marker = at == end_ ? at : skip_positions(at, end_, count_);
    if (marker >= end_) {
      if (length() == 0) return report_damage();
      if (!zrsrfilb()) return no_document;
      continue;
    }
    ended_ = *marker == postings::end_of_term;
    if ((!ended_ && *marker != postings::next_document) || count_ == 0 || step < 1 ||
        step >= no_document - last_read_) {
      return report_damage();
    }
    positions_ = at;
    next_ = marker + 1;
    return last_read_ += step;
  }
}

Spans TermCursor::zrswdfnd() {
  if (decoded_ != 0 || count_ == 0) return {spans_.get(), decoded_};
  if (count_ > room_) {
    room_ = std::max(count_, 2 * room_);
    spans_ = std::make_unique_for_overwrite<Span[]>(room_);
  }
  const std::uint8_t* at = positions_;
  std::int64_t position = -1;
  for (Span& span : std::span(spans_.get(), count_)) {
    position += static_cast<std::uint32_t>(ZRVARINT::decode(at));
    span = {static_cast<std::int32_t>(position), extent_};
  }
  if (spans_[0].position < 0 || position > highest_position) {
    report_damage();
    return {};
  }
  decoded_ = count_;
  return {spans_.get(), decoded_};
}

void TermCursor::zrswdout(Stretch stretch, PositionList positions) {
  if (positions || !stretch.is_whole()) return count_positions(stretch, positions);
  score_ += count_;
}

// Out of line, so that counting a whole document saves no registers.
void TermCursor::count_positions(Stretch stretch, PositionList positions) {
  count_words(zrswdfnd(), stretch, score_, positions);
}

bool PostingsBuffers::zrqtropt(ZRAPIH* api, std::vector<TermCursor*> terms, int slot,
                               std::size_t room, Spill spill) {
  const std::size_t planned = buffer_size_for(terms, room);
  if (planned == 0) return reject(api, Error::no_memory, plan_site);
  const std::size_t buffer_size = std::max(planned, least_worth_reading);

  const auto border = std::partition(terms.begin(), terms.end(), [buffer_size](TermCursor* term) {
    return term->length() <= static_cast<Offset>(buffer_size);
  });
  const std::span whole(terms.begin(), border);
  const std::span cut(border, terms.end());
  std::ranges::sort(whole, {}, &TermCursor::offset);
  if (!read_whole(api, whole, slot)) return false;

  if (spill == Spill::if_short_of_memory && cut.size() > 1 && spill_slot(api) != no_slot) {
    return zrqrfspl(api, cut, slot, buffer_size);
  }
  for (TermCursor* term : cut) term->read_from(slot, term->offset(), buffer_size);
  return true;
}

bool PostingsBuffers::read_whole(ZRAPIH* api, std::span<TermCursor* const> terms, int slot) {
  constexpr Offset widest_gap = 2048;
  while (!terms.empty()) {
    const Offset start = terms.front()->offset();
    Offset end = start;
    std::size_t count = 0;
    for (; count < terms.size() && terms[count]->offset() <= end + widest_gap; ++count) {
      end = std::max(end, terms[count]->offset() + terms[count]->length());
    }
    Bytes& run = runs_.emplace_back();
    run.reserve(end - start + TermCursor::stop_bytes);
    run.resize(end - start);
    if (!read_postings(api, slot, start, run)) return false;
    TermCursor::append_stop_bytes(run);
    for (TermCursor* term : terms.first(count)) {
      term->read_from(ByteView(run).subspan(term->offset() - start, term->length()));
    }
    terms = terms.subspan(count);
  }
  return true;
}

}  // namespace orvex
