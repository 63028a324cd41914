#include "engine/store/dictionary/reader.h"

#include <endian.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>

namespace orvex {
namespace {

constexpr Site entry_site{88};
constexpr Site combined_open_site{89};
constexpr Site open_site{91};
constexpr Site tables_site{93};
constexpr Site index_site{95};

/// Holds a whole range of most dictionaries, so that a look-up is one read.
constexpr std::size_t term_buffer_size = 8192;

/// The two bytes that begin an entry, the longest term, and the four numbers.
constexpr std::size_t longest_entry = 2 + term_entry::longest_term + 4 * ZRVARINT::longest;

// The two sources of an entry's bytes, which one reading serves, so that both are checked alike.
// Most entries lie whole in the buffer and are taken straight from it; the few at its end come
// through the stream, which fills it again.

/// The stream's buffer, which holds at least the longest entry. Moves the stream past what it took.
class BufferedBytes {
 public:
  explicit BufferedBytes(ZRFILE& stream) : stream_(stream), at_(stream.current) {}
  BufferedBytes(const BufferedBytes&) = delete;
  BufferedBytes& operator=(const BufferedBytes&) = delete;
  ~BufferedBytes() { stream_.current += at_ - stream_.current; }

  int byte() { return *at_++; }
  // The numbers of most entries take a byte each, so a branch on the length mostly guesses right.
  std::int32_t number() { return ZRVARINT::decode(at_); }
  /// The view lasts as long as the buffer's contents.
  ByteView bytes(std::size_t count) {
    const ByteView taken{at_, count};
    at_ += count;
    return taken;
  }

 private:
  ZRFILE& stream_;
  const std::uint8_t* at_;
};

/// The stream, byte by byte. Past the end of the data it gives bytes 0xFF and numbers -1, so that
/// an entry cut short is refused.
class StreamedBytes {
 public:
  explicit StreamedBytes(ZRFILE& stream) : stream_(stream) {}

  int byte() { return zrfgetc(&stream_); }
  std::int32_t number() { return zrihlin(&stream_); }
  /// At most the longest term. The view lasts until the next call.
  ByteView bytes(std::size_t count) {
    for (std::size_t at = 0; at < count; ++at)
      taken_[at] = static_cast<std::uint8_t>(zrfgetc(&stream_));
    return {taken_.data(), count};
  }

 private:
  ZRFILE& stream_;
  std::array<std::uint8_t, term_entry::longest_term> taken_;
};

bool sorts_before(Term a, Term b, KeyForm form) {
  return form.zone_last() ? std::tie(a.word, a.zone) < std::tie(b.word, b.zone)
                          : std::tie(a.zone, a.word) < std::tie(b.zone, b.word);
}

/// Whether the bytes hold entries, the first of which begins a block, and end with the last. Every
/// open steps over a block or two this way, so it only measures the entries.
bool are_whole_entries(ByteView bytes, Flags<DictionaryFlag> flags) {
  const int counts = !flags.has(DictionaryFlag::counts)         ? 0
                     : flags.has(DictionaryFlag::largest_count) ? 3
                                                                : 2;
  // The place of the postings, and the counts.
  const std::size_t numbers = 1 + counts;
  const std::uint32_t long_numbers = 0x80808080u >> 8 * (sizeof(std::uint32_t) - numbers);
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  for (bool first = true; at < size; first = false) {
    if (size - at < 2) return false;
    const int shared = bytes[at];
    const int rest = bytes[at + 1];
    if (rest < 1 || shared > term_entry::highest_first_byte ||
        (first && shared < term_entry::absolute)) {
      return false;
    }
    at += 2 + rest;
    // A stop word has a mark in the place of its postings, and no counts.
    if (at < size && ZRVARINT::is_marker(bytes[at])) {
      ++at;
      continue;
    }
    // Most of the numbers are below 128 and take a byte each, which four bytes show at once.
    if (at + sizeof(std::uint32_t) <= size) {
      std::uint32_t four = 0;
      std::memcpy(&four, &bytes[at], sizeof four);
      if ((le32toh(four) & long_numbers) == 0) {
        at += numbers;
        continue;
      }
    }
    for (std::size_t number = 0; number < numbers; ++number) {
      if (at >= size || ZRVARINT::is_marker(bytes[at])) return false;
      at += ZRVARINT::length(bytes[at]);
    }
  }
  return at == size;
}

/// Whether the zone of a stored term is coded as every writer codes one: in bytes from 2 to 254,
/// since 0, 1 and 255 have meanings in keys. A term in another zone lies where no look-up of its
/// zone seeks it, and one whose key begins with 255 would end a merge's reading of the old terms.
/// Out of line, since most terms share their zone with the one before and are read without it.
[[gnu::noinline]] bool has_zone_code(std::string_view stored, KeyForm form) {
  const std::size_t zone_bytes = form.zone_bytes();
  const std::string_view zone =
      form.zone_last() ? stored.substr(stored.size() - zone_bytes) : stored.substr(0, zone_bytes);
  return std::ranges::all_of(zone, [](char each) {
    const auto byte = static_cast<std::uint8_t>(each);
    return byte >= zone_code_bias && byte != static_cast<std::uint8_t>(KeyForm::end_mark);
  });
}

std::string_view view_of(const BlockIndex::Prefix& prefix) {
  return {prefix.data(), prefix.size()};
}

/// Whether a stored term comes after the one before it in key order, given how the two first differ
/// from the shared bytes on: `order` at `differs_at`, or 0 at the shorter one's end. Inline, since
/// every entry is told by it.
[[gnu::always_inline]] inline bool follows(int order, std::size_t differs_at, std::size_t before,
                                           std::size_t length, KeyForm form) {
  if (form.zone_last()) {
    // A key has its separator where its word ends, below every byte of a word.
    const std::size_t word_before = before - form.zone_bytes();
    const std::size_t word_length = length - form.zone_bytes();
    if (word_before != word_length && differs_at >= std::min(word_before, word_length))
      return word_length > word_before;
  }
  return order != 0 ? order > 0 : length > before;
}

}  // namespace

ZRDCTRD::ZRDCTRD(RecordFile file, const DictionaryHeader& header)
    : file_(std::move(file)),
      header_(header),
      terms_(file_.api(), file_.slot(), {term_buffer_size}),
      shared_zone_end_(header_.key_form().zone_last() ? term_entry::longest_term + 1 : 1) {
  start_at(header_.first_block());
}

int ZRDCTRD::zrdtbrd() {
  if (header_.tables_size == 0) return 0;
  Bytes block(header_.tables_size);
  if (!file_.read_exactly(0, block)) return fail(file_.api(), zregerr(file_.api()), tables_site);
  stop_set = decode_tables_block(block);
  if (!stop_set) return fail(file_.api(), Error::index_damaged, tables_site);
  return zrdswacc(file_.api(), *stop_set) < 0 ? -1 : 0;
}

int ZRDCTRD::zrdxread() {
  // Every search opens its dictionaries, and clearing a buffer that is read into would be a good
  // part of the time.
  const std::size_t room = header_.index_size;
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(room);
  const int count = file_.read(static_cast<Offset>(header_.tables_size), {buffer.get(), room});
  if (count < 0) return -1;
  index_ = BlockIndex::decode({buffer.get(), static_cast<std::size_t>(count)}, header_);
  read_ranges_.assign(index_.ranges.size() + 1, false);
  // A tables block of the wrong size can make the index look marked.
  if (holds_what_it_promises({buffer.get(), room}) != 0) return -1;
  if (index_.being_updated) return fail(file_.api(), Error::dictionary_being_updated, index_site);
  return start_at(header_.first_block()) ? 0 : -1;
}

// A dictionary cut short, or a header whose sizes are wrong, would otherwise let a search look in
// the wrong place and find nothing. The ranges of the index end on whole entries, and so must the
// file, after the entries that no range covers: those alone are stepped over here.
int ZRDCTRD::holds_what_it_promises(ByteSpan room) {
  const Offset size = file_.size();
  if (size < 0) return -1;
  // A collection that has no index yet has the header alone, or with the tables for its B-tree.
  if (size == static_cast<Offset>(std::max(header_.tables_size, DictionaryHeader::size))) return 0;
  const Offset covered =
      header_.first_block() + (index_.ranges.empty() ? 0 : index_.ranges.back().end);
  if (covered > size) return fail(file_.api(), Error::index_damaged, index_site);
  const auto length = static_cast<std::size_t>(size - covered);
  Bytes more(length <= room.size() ? 0 : length);
  const ByteSpan rest = more.empty() ? room.first(length) : ByteSpan(more);
  if (!file_.read_exactly(covered, rest)) return -1;
  return are_whole_entries(rest, header_.flags)
             ? 0
             : fail(file_.api(), Error::index_damaged, index_site);
}

bool ZRDCTRD::start_at(Offset offset) {
  stored_length_ = 0;
  postings_offset_ = 0;
  has_term_before_ = false;
  lowest_prefix_ = {};
  const Offset first_block = header_.first_block();
  const auto block_size = static_cast<Offset>(header_.block_size);
  next_block_ = block_size == 0 || offset < first_block
                    ? first_block
                    : offset - (offset - first_block) % block_size;
  const auto range =
      std::ranges::upper_bound(index_.ranges, offset - first_block, {}, &BlockIndex::Range::end);
  enter_range(static_cast<std::size_t>(range - index_.ranges.begin()));
  terms_.flags.clear(StreamFlag::at_end);
  return terms_.seek_to(offset) == 0;
}

void ZRDCTRD::enter_range(std::size_t range) {
  range_ = range;
  range_end_ = range < index_.ranges.size() ? header_.first_block() + index_.ranges[range].end
                                            : std::numeric_limits<Offset>::max();
}

NextEntry ZRDCTRD::refuse(Error error) {
  if (!terms_.failed()) zreserr(file_.api(), error, entry_site);
  return NextEntry::failed;
}

NextEntry ZRDCTRD::zrdctget(ZRDCTENT& entry) {
  const NextEntry next = read_entry(entry);
  if (next != NextEntry::failed && next != NextEntry::end) entry.word = stored_term().word;
  return next;
}

// All of an entry but its word, which a look-up needs only of the term where it stops, and a
// reading to the end of a range not at all.
NextEntry ZRDCTRD::read_entry(ZRDCTENT& entry) {
  entry_range_ = range_;
  entry_range_end_ = range_end_;
  const NextEntry next = terms_.unread().size() >= longest_entry
                             ? read_entry_from<BufferedBytes>(entry)
                             : read_entry_from<StreamedBytes>(entry);
  if (next == NextEntry::failed || next == NextEntry::end) return next;
  const bool is_first = !std::exchange(has_term_before_, true);
  if ((is_first || terms_.offset() >= range_end_) && !ends_where_it_may(is_first))
    return refuse(Error::index_damaged);
  return next;
}

// The source takes the bytes from where the stream stands, and moves it on as it goes away.
template <typename EntryBytes>
NextEntry ZRDCTRD::read_entry_from(ZRDCTENT& entry) {
  const Offset start = terms_.offset();
  EntryBytes in(terms_);
  const int first = in.byte();
  if (first == no_byte) {
    entry.set_to_end();
    return terms_.failed() ? NextEntry::failed : NextEntry::end;
  }
  const int rest = in.byte();
  if (rest < 1 || first > term_entry::highest_first_byte) return refuse(Error::index_damaged);
  const bool absolute = first >= term_entry::absolute;
  const std::size_t shared = absolute ? first - term_entry::absolute : first;
  const std::size_t length = shared + rest;
  if (length > term_entry::longest_term || shared > stored_length_ ||
      length < key_form().zone_bytes() || !begins_where_it_may(start, absolute) ||
      !read_term(in, shared, length)) {
    return refuse(Error::index_damaged);
  }
  // A zone that a term shares with the one before has been looked at with that one.
  if ((absolute || shared < shared_zone_end_) && !has_zone_code(stored_bytes(), key_form()))
    return refuse(Error::index_damaged);
  entry.zone = stored_term().zone;
  entry.documents = entry.occurrences = entry.most_in_one_document = 0;

  const std::int32_t distance = in.number();
  const bool has_postings =
      distance >= -1 || distance < static_cast<std::int8_t>(ZRVARINT::first_marker);
  if (has_postings) {
    postings_offset_ = (absolute ? 0 : postings_offset_) + distance;
    if (distance < 0 || postings_offset_ > largest_offset || !read_counts(in, entry))
      return refuse(Error::index_damaged);
  }
  entry.offset = has_postings ? static_cast<std::int32_t>(postings_offset_) : ZRDCTENT::no_postings;
  if (!has_postings) return NextEntry::stop_word;
  return absolute ? NextEntry::absolute_term : NextEntry::term;
}

// The first entry of a block, and the first one read, carry what they need to be read alone.
bool ZRDCTRD::begins_where_it_may(Offset start, bool absolute) {
  const bool begins_block = start >= next_block_;
  if (begins_block) next_block_ += static_cast<Offset>(header_.block_size);
  return absolute || (has_term_before_ && !begins_block);
}

// Compares the term with the one before and then replaces its bytes: the terms come in strictly
// ascending key order.
template <typename EntryBytes>
bool ZRDCTRD::read_term(EntryBytes& in, std::size_t shared, std::size_t length) {
  const std::size_t before = stored_length_;
  const ByteView fresh = in.bytes(length - shared);
  const ByteView old = bytes_of(stored_bytes()).subspan(shared);
  const std::size_t common = std::min(before, length) - shared;
  // The bytes that the writer could share are shared, so the first one read nearly always decides.
  std::size_t same = 0;
  while (same < common && fresh[same] == old[same]) ++same;
  const int order = same == common ? 0 : fresh[same] < old[same] ? -1 : 1;
  std::memcpy(&stored_term_[shared], fresh.data(), fresh.size());
  stored_length_ = length;
  return !has_term_before_ || follows(order, shared + same, before, length, key_form());
}

// A range of the index ends with a whole entry that begins with the range's prefix; the first term
// read of a range lies between the prefix of the range before and its own.
bool ZRDCTRD::ends_where_it_may(bool is_first) {
  const auto prefix = BlockIndex::prefix_of(stored_term(), key_form());
  if (is_first && (view_of(prefix) < view_of(lowest_prefix_) || !is_in_range(stored_term())))
    return false;
  if (terms_.offset() < range_end_) return true;
  if (terms_.offset() > range_end_ || view_of(prefix) != view_of(index_.ranges[range_].last))
    return false;
  enter_range(range_ + 1);
  return true;
}

template <typename EntryBytes>
bool ZRDCTRD::read_counts(EntryBytes& in, ZRDCTENT& entry) {
  if (!header_.flags.has(DictionaryFlag::counts)) return true;
  entry.documents = in.number();
  const std::int32_t further = in.number();
  if (entry.documents < 1 || further < 0 || further > no_document - entry.documents) return false;
  entry.occurrences = entry.documents + further;
  entry.most_in_one_document =
      header_.flags.has(DictionaryFlag::largest_count) ? in.number() : entry.occurrences;
  return entry.most_in_one_document >= 0;
}

bool ZRDCTRD::is_in_range(Term term) const {
  return range_ >= index_.ranges.size() ||
         view_of(BlockIndex::prefix_of(term, key_form())) <= view_of(index_.ranges[range_].last);
}

bool ZRDCTRD::start_at_range_of(Term term) {
  const auto sought = BlockIndex::prefix_of(term, key_form());
  const auto range = std::ranges::lower_bound(index_.ranges, view_of(sought), {},
                                              [](const auto& each) { return view_of(each.last); });
  if (range == index_.ranges.begin()) return start_at(header_.first_block());
  const auto& before = *std::prev(range);
  if (!start_at(header_.first_block() + before.end)) return false;
  // The first entry of a range may share bytes with the term that the index shows before it.
  std::ranges::copy(before.last, stored_term_.begin());
  stored_length_ = before.last.size();
  lowest_prefix_ = before.last;
  return true;
}

// Terms out of order or a damaged entry further on could hide a word from a look-up that stops at
// the first term above it. Reading on to the end of the range, which the buffer mostly holds
// already, tells that damage from a word that is not there. The reader then goes back to where it
// was, since a caller may step on from there. Reading always begins where a range does, so a range
// read to its end once is known whole; the forms of a word are mostly sought in one.
bool ZRDCTRD::rest_of_range_is_sound() {
  if (entry_range_ < read_ranges_.size() && read_ranges_[entry_range_]) return true;
  const Offset resume_at = terms_.offset();
  const std::string term(stored_bytes());
  const auto saved = std::tuple(postings_offset_, has_term_before_, lowest_prefix_, next_block_,
                                range_, range_end_, entry_range_, entry_range_end_);
  const Offset end = entry_range_end_;
  ZRDCTENT further;
  NextEntry next = NextEntry::term;
  while (terms_.offset() < end && next != NextEntry::end) {
    next = read_entry(further);
    if (next == NextEntry::failed) return false;
  }
  std::ranges::copy(term, stored_term_.begin());
  stored_length_ = term.size();
  std::tie(postings_offset_, has_term_before_, lowest_prefix_, next_block_, range_, range_end_,
           entry_range_, entry_range_end_) = saved;
  if (entry_range_ < read_ranges_.size()) read_ranges_[entry_range_] = true;
  terms_.flags.clear(StreamFlag::at_end);
  return terms_.seek_to(resume_at) == 0;
}

Lookup ZRDCTRD::zrdctfnd(ZRDCTENT& entry, std::string_view word, Zone zone) {
  const KeyForm form = key_form();
  if (form.zone_last() ? word.starts_with(KeyForm::end_mark) : zone > zones::highest_narrow) {
    zreserr(file_.api(), Error::bad_argument, entry_site);
    return Lookup::failed;
  }
  // The caller may well pass the word of this very entry.
  const std::string sought(word);
  if (!start_at_range_of({sought, zone})) return Lookup::failed;
  NextEntry next = NextEntry::end;
  while ((next = read_entry(entry)) != NextEntry::end) {
    if (next == NextEntry::failed) return Lookup::failed;
    const Term term = stored_term();
    const bool in_reach = form.zone_last() || term.zone == zone;
    if (next == NextEntry::stop_word && in_reach && term.word == sought) {
      entry.word = term.word;
      return Lookup::stop_word;
    }
    if (sorts_before(term, {sought, zone}, form)) continue;
    entry.word = term.word;
    // The term that ends a look-up would hide a damaged range from it.
    if (!is_in_range(term)) {
      zreserr(file_.api(), Error::index_damaged, entry_site);
      return Lookup::failed;
    }
    if (!in_reach || !term.word.starts_with(sought)) {
      if (!rest_of_range_is_sound()) return Lookup::failed;
      break;
    }
    return term.word == sought ? Lookup::found : Lookup::prefix;
  }
  return stop_set && zruswis(*stop_set, sought) ? Lookup::stop_word : Lookup::absent;
}

std::unique_ptr<ZRDCTRD> zrdopen(ZRAPIH* api, const std::string& path, OpenFlags flags) {
  auto file = RecordFile::open(api, path, flags | Open::close_on_exec);
  std::array<std::uint8_t, DictionaryHeader::size> bytes{};
  const int count = file ? file.read(0, bytes) : -1;
  if (count < 0) return nullptr;
  const auto header = DictionaryHeader::decode(ByteView(bytes).first(count));
  if (header) return std::make_unique<ZRDCTRD>(std::move(file), *header);
  zreserr(api, Error::index_damaged, open_site);
  return nullptr;
}

std::unique_ptr<ZRDCTRD> zrdcthrd(ZRAPIH* api, const std::string& path,
                                  Flags<DictionaryPart> parts) {
  auto reader = zrdopen(api, path);
  if (!reader) return nullptr;
  if (reader->header().flags.has(DictionaryFlag::being_updated)) {
    zreserr(api, Error::dictionary_being_updated, combined_open_site);
    return nullptr;
  }
  if (parts.has(DictionaryPart::tables) && reader->zrdtbrd() != 0) return nullptr;
  if (parts.has(DictionaryPart::index) && reader->zrdxread() != 0) return nullptr;
  return reader;
}

}  // namespace orvex
