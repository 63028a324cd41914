#include "engine/search/evaluation/postings.h"

#include <sched.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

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

// Fails unless all of `into` could be read.
bool read_postings(ZRAPIH* api, int slot, Offset offset, ByteSpan into) {
  const int count = zrrfio(api, slot, offset, Io::read, into);
  if (count == std::ssize(into)) return true;
  if (count >= 0) zreserr(api, count == 0 ? Error::cannot_seek : Error::end_of_data, fill_site);
  zrserror(api, fill_site, count > 0 ? bad_data_code : bad_read_code);
  return false;
}

// The memory that the terms' postings take, read whole or a buffer at a time.
std::size_t buffers_use(std::span<TermCursor* const> terms, std::size_t buffer_size) {
  const auto add = [buffer_size](std::size_t sum, TermCursor* term) {
    return sum + std::min<std::size_t>(term->length(), buffer_size);
  };
  return std::accumulate(terms.begin(), terms.end(), std::size_t{0}, add);
}

// The largest buffer size at which all the terms fit; 0 when none does.
std::size_t buffer_size_for(std::span<TermCursor* const> terms, std::size_t room) {
  for (std::size_t size = largest_buffer; size >= smallest_buffer; size /= 2) {
    if (buffers_use(terms, size) <= room) return size;
  }
  return 0;
}

// The longest postings are read ahead as far as the room that the buffers leave and the processors
// allow. Starting a thread takes about 0.1 ms, and it wins a few microseconds a buffer: it pays for
// postings of some megabytes.
void read_longest_ahead(std::span<TermCursor* const> cut, std::size_t left,
                        std::size_t buffer_size) {
  constexpr Offset least_length = Offset{4} << 20;
  static constexpr std::size_t most_threads = 4;
  static const std::size_t threads = [] {
    cpu_set_t processors;
    if (::sched_getaffinity(0, sizeof processors, &processors) != 0) return std::size_t{0};
    return std::min<std::size_t>(CPU_COUNT(&processors) - 1, most_threads);
  }();
  std::vector<TermCursor*> longest(cut.begin(), cut.end());
  std::ranges::sort(longest, std::greater{}, &TermCursor::length);
  const std::size_t cost = ReadAhead::room_for(buffer_size);
  std::size_t started = 0;
  for (TermCursor* term : longest) {
    if (started == threads || left < cost || term->length() < least_length) {
      return;
    }
    if (!term->read_ahead()) return;
    ++started;
    left -= cost;
  }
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

[[gnu::always_inline]] inline void count_words_inline(Spans words, Stretch stretch,
                                                      std::uint32_t& score,
                                                      PositionList positions) {
  for (const Span word : from_position(words, stretch.first)) {
    if (word.position >= stretch.limit) break;
    ++score;
    if (positions && positions->size() < most_listed_positions &&
        word.position < first_unlisted_position) {
      positions->push_back(static_cast<PositionRecord>(word.position) << 8 | word.extent);
    }
  }
}

}  // namespace

void count_words(Spans words, Stretch stretch, std::uint32_t& score, PositionList positions) {
  count_words_inline(words, stretch, score, positions);
}

TermCursor::TermCursor(ZRAPIH* api, const ZRQNODE& term, std::uint32_t& score)
    : api_(api),
      extent_(term.extent),
      score_(score),
      next_offset_(term.postings.offset),
      end_offset_(term.postings.offset + term.postings.length),
      term_documents_(term.documents),
      term_occurrences_(term.occurrences) {}

void TermCursor::append_stop_bytes(Bytes& bytes) {
  bytes.insert(bytes.end(), stop_bytes, ZRVARINT::first_marker);
}

void TermCursor::read_from(ByteView whole) {
  ahead_.reset();
  next_ = whole.data();
  end_ = next_ + whole.size();
  next_offset_ = end_offset_;
  make_batch(std::ssize(whole));
}

void TermCursor::read_from(int slot, Offset offset, std::size_t buffer_size) {
  ahead_.reset();
  next_piece_ = 0;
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
  constexpr std::size_t long_batch = 64;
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

bool TermCursor::read_ahead() {
  static_assert(stop_bytes <= ReadAhead::back_room);
  if (slot_ == no_slot || next_ != nullptr || reads_in_sequence(api_, slot_)) return false;
  ahead_ = ReadAhead::start(zrrftofd(api_, slot_), next_offset_, length(), buffer_size_);
  return ahead_ != nullptr;
}

// Keeps what is unread and reads on. The buffer grows for a document that does not fit.
bool TermCursor::zrsrfilb() {
  if (ahead_) {
    if (const Filled filled = take_ahead(); filled != Filled::left) return filled == Filled::yes;
    read_on_alone();
  }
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

// The unread rest goes in front of the next piece, where it fits.
TermCursor::Filled TermCursor::take_ahead() {
  const std::size_t kept = end_ - next_;
  if (kept > ReadAhead::front_room) return gather_ahead();
  const ReadAhead::Piece piece = ahead_->take(next_piece_);
  if (piece.taken == ReadAhead::Taken::late) return Filled::left;
  if (piece.taken == ReadAhead::Taken::to_read &&
      !read_postings(api_, slot_, next_offset_, piece.bytes)) {
    return Filled::no;
  }
  std::uint8_t* const start = piece.bytes.data() - kept;
  std::copy(next_, end_, start);
  ahead_->release_before(next_piece_++);
  std::uint8_t* const end = piece.bytes.data() + piece.bytes.size();
  std::fill_n(end, stop_bytes, ZRVARINT::first_marker);
  next_ = start;
  end_ = end;
  next_offset_ += std::ssize(piece.bytes);
  return Filled::yes;
}

// A document longer than that gathers pieces in the buffer, as many again as it has, so that a
// long one is copied only a few times.
TermCursor::Filled TermCursor::gather_ahead() {
  const std::size_t kept = end_ - next_;
  Bytes gathered;
  gathered.reserve(2 * kept + buffer_size_ + stop_bytes);
  gathered.assign(next_, end_);
  while (gathered.size() < 2 * kept && next_piece_ < ahead_->pieces()) {
    const ReadAhead::Piece piece = ahead_->take(next_piece_);
    if (piece.taken == ReadAhead::Taken::late) break;
    if (piece.taken == ReadAhead::Taken::to_read &&
        !read_postings(api_, slot_, next_offset_, piece.bytes)) {
      return Filled::no;
    }
    gathered.insert(gathered.end(), piece.bytes.begin(), piece.bytes.end());
    ahead_->release_before(++next_piece_);
    next_offset_ += std::ssize(piece.bytes);
  }
  const std::size_t size = gathered.size();
  append_stop_bytes(gathered);
  buffer_ = std::move(gathered);
  next_ = buffer_.data();
  end_ = next_ + size;
  return size > kept ? Filled::yes : Filled::left;
}

void TermCursor::read_on_alone() {
  Bytes unread(next_, end_);
  ahead_.reset();
  const std::size_t kept = unread.size();
  buffer_ = std::move(unread);
  next_ = buffer_.data();
  end_ = next_ + kept;
}

std::int32_t TermCursor::report_damage() {
  if (zrsquit == Error::none) {
    zreserr(api_, Error::index_damaged, damage_site);
    zrserror(api_, damage_site, bad_data_code);
    zrsquit = Error::work_area_exhausted;
  }
  return no_document;
}

// A changed marker joins two documents or parts one, and a position that takes another's byte, or
// gives one of its own, splits or joins positions: a sound list can tell them only by its counts.
bool TermCursor::holds_its_documents() const {
  return term_documents_ == 0 ||
         (documents_read_ == term_documents_ && occurrences_read_ == term_occurrences_);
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
  static const position_blocks::Reader reader = position_blocks::fastest_reader();
  const std::size_t read = reader(next_, end_, last_read_, batch_);
  batch_next_ = batch_.data();
  batch_end_ = batch_next_ + read;
  if (read == 0) return false;
  last_read_ = batch_end_[-1].number;
  documents_read_ += static_cast<std::int32_t>(read);
  // A common word's list gives nearly every document a batch's place, so its counts are summed a
  // few at a time.
#pragma GCC unroll 4
  for (const position_blocks::Document& document : std::span(batch_next_, read))
    occurrences_read_ += document.count;
  ended_ = next_[-1] == postings::end_of_term;
  if (last_read_ > highest_document_ || (ended_ && !holds_its_documents())) {
    batch_end_ = batch_next_;
    report_damage();
  }
  return true;
}

// Reads the next document number by number, with more of the postings where it does not end in
// memory; its number, or `no_document` when the postings are damaged or cannot be read.
std::int32_t TermCursor::read_one() {
  for (;;) {
    const std::uint8_t* at = next_;
    const std::int32_t step = at == end_ ? 0 : ZRVARINT::decode(at);
    const std::uint8_t* marker =
        at == end_ ? at : position_blocks::skip_positions(at, end_, count_);
    if (marker >= end_) {
      if (length() == 0) return report_damage();
      if (!zrsrfilb()) return no_document;
      continue;
    }
    ended_ = *marker == postings::end_of_term;
    if ((!ended_ && *marker != postings::next_document) || count_ == 0 || step < 1 ||
        step > highest_document_ - last_read_) {
      return report_damage();
    }
    positions_ = at;
    next_ = marker + 1;
    ++documents_read_;
    occurrences_read_ += count_;
    if (ended_ && !holds_its_documents()) return report_damage();
    return last_read_ += step;
  }
}

std::span<const position_blocks::Document> TermCursor::take_documents() {
  if (batch_next_ == batch_end_ && !ended_ && !read_batch()) {
    const std::int32_t read = read_one();
    if (read == no_document) return {};
    batch_[0] = {read, count_, positions_};
    batch_next_ = batch_.data();
    batch_end_ = batch_next_ + 1;
  }
  return {std::exchange(batch_next_, batch_end_), batch_end_};
}

Spans TermCursor::zrswdfnd() { return matches_before(std::numeric_limits<std::int64_t>::max()); }

// Positions beyond those decoded are checked when they are decoded, as are those of a document
// whose positions nobody asks for.
Spans TermCursor::decode_before(std::int64_t limit) {
  if (decoded_ == 0) {
    if (count_ > room_) {
      room_ = std::max(count_, 2 * room_);
      spans_ = std::make_unique_for_overwrite<Span[]>(room_);
      std::fill_n(spans_.get(), room_, Span{0, extent_});
    }
    undecoded_ = positions_;
    last_decoded_ = -1;
  }
  const std::uint8_t* at = undecoded_;
  std::int64_t position = last_decoded_;
  Span* span = spans_.get() + decoded_;
  const Span* const end = spans_.get() + count_;
  // A marker follows the positions, so a number of one byte has another after it.
  do {
    position += static_cast<std::uint32_t>(ZRVARINT::decode_in_room(at));
    span->position = static_cast<std::int32_t>(position);
  } while (++span != end && position < limit);
  if (spans_[0].position < 0 || position > highest_position) {
    decoded_ = 0;
    report_damage();
    return {};
  }
  undecoded_ = at;
  last_decoded_ = position;
  decoded_ = static_cast<std::uint32_t>(span - spans_.get());
  return {spans_.get(), decoded_};
}

void TermCursor::zrswdout(Stretch stretch, PositionList positions) {
  if (positions || !stretch.is_whole()) return count_positions(stretch, positions);
  score_ += count_;
}

// Out of line, so that counting a whole document, the common case, needs no stack frame.
void TermCursor::count_positions(Stretch stretch, PositionList positions) {
  count_words_inline(matches_before(stretch.limit), stretch, score_, positions);
}

bool PostingsBuffers::zrqtropt(ZRAPIH* api, std::vector<TermCursor*> terms, int slot,
                               std::size_t room, Spill spill) {
  const std::size_t planned = buffer_size_for(terms, room);
  if (planned == 0) return reject(api, Error::no_memory, plan_site);
  const std::size_t buffer_size = std::max(planned, least_worth_reading);
  const std::size_t used = buffers_use(terms, buffer_size);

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
  read_longest_ahead(cut, room - std::min(room, used), buffer_size);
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
