// Sort files: sorted segments of word occurrences, one after another. They never leave the machine.
//
//   4 bytes, in the machine's order   where the segment ends and the next begins
//   entries                           the last with the key FF FF
//
// An entry has one of three forms, its numbers being `ZRVARINT`s:
//
//   FC, bytes shared with the key before, the rest of the key, 00, document, position + 1
//   FD, document less the one before, position + 1
//   position less the one before
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/integers.h"
#include "engine/index/index_files.h"
#include "engine/store/sort_buffer.h"

namespace orvex {

/// What an entry's key says of it.
inline bool is_removal(std::string_view key) { return key.starts_with(KeyForm::separator); }
inline bool is_word(std::string_view key) {
  return !is_removal(key) && !key.starts_with(KeyForm::end_mark);
}
inline constexpr std::string_view segment_end_key = "\xFF\xFF";
/// The first bytes of the entries that begin a key and a document.
inline constexpr std::uint8_t new_key_mark = 0xFC;
inline constexpr std::uint8_t new_document_mark = 0xFD;
/// An entry of the key before: the mark of a new document and two numbers at most.
inline constexpr std::size_t longest_same_key_entry = 1 + 2 * ZRVARINT::longest;

/// Appends segments to a file. After a failure, which leaves the error set, it stays failed.
class SegmentWriter {
 public:
  SegmentWriter(const RecordFile& file, const IndexLog& log)
      : file_(file), log_(log), out_(file, 0) {}

  /// Opens a segment.
  void zriomopn();
  /// Puts an entry, which must not sort before the last.
  void zriomput(std::string_view key, Occurrence at);
  /// The same for another entry with the last key. A merge takes each of its entries, so it is
  /// inlined there.
  [[gnu::always_inline]] void put(Occurrence at) {
    if (at.document != last_.document || at.position < last_.position) return put_document(at);
    zrihlout(&out_, at.position - last_.position);
    last_.position = at.position;
  }
  /// The same for an entry from a reader that knows whether it begins a new document. Where that
  /// holds, it goes straight into the stream's buffer.
  [[gnu::always_inline]] void put_next(Occurrence at, bool new_document) {
    std::uint8_t* out = out_.current;
    if (out_.write_end - out < std::ptrdiff_t{longest_same_key_entry}) return put(at);
    if (!new_document && at.document == last_.document && at.position >= last_.position) {
      out += zruhso(out, at.position - last_.position);
    } else if (new_document && at.document > last_.document) {
      *out++ = new_document_mark;
      out += zruhso(out, at.document - last_.document);
      out += zruhso(out, at.position + 1);
    } else {
      return put(at);
    }
    last_ = at;
    out_.current = out;
    out_.flags.set(StreamFlag::dirty);
  }
  /// The same for a run of them, which goes straight into the stream's buffer while that has room
  /// for the longest entries.
  void put_all(std::span<const Occurrence> run);
  /// Puts the entries of a key that must sort after the last, in order, whatever order they were
  /// dealt out in.
  void put_run(std::string_view key, const DealtRun& run);
  /// Closes the segment and writes it out. False when anything has failed.
  bool zriomseg();

  Offset size() const { return out_.offset(); }

 private:
  enum class Disorder { key = 1, document = 2, position = 3 };

  bool put_at_once(std::string_view key, const DealtRun& run);
  void put_document(Occurrence at);
  void report(Disorder reason, std::string_view key, Occurrence at);

  const RecordFile& file_;
  const IndexLog& log_;
  BulkStream out_;
  Offset segment_start_ = 0;
  std::string key_;
  Occurrence last_;
  /// A run that came out of order, sorted.
  std::vector<Occurrence> sorted_;
  /// A run too long for the stream's buffer, encoded. It only grows, to the longest run's size.
  std::unique_ptr<std::uint8_t[]> encoded_;
  std::size_t encoded_room_ = 0;
};

class SegmentReader {
 public:
  enum class Step { same_key, new_key, failed };

  SegmentReader(const RecordFile& file, const IndexLog& log,
                std::size_t buffer_size = BulkStream::default_buffer_size)
      : log_(log), in_(file, 0, buffer_size) {}

  /// Goes to the first entry of the segment at this offset.
  bool zriimseg(Offset start);
  Offset next_segment() const { return next_segment_; }

  /// Gets the next entry. There is none after the segment's end mark.
  Step zriimget() {
    const std::int32_t code = zrihlin(&in_);
    if (code < 0 || std::int64_t{at_.position} + code > highest_position) {
      return code == static_cast<std::int8_t>(new_document_mark) ? read_document(code)
                                                                 : read_marked(code);
    }
    at_.position += code;
    return Step::same_key;
  }

  /// Gives `take` the entries that follow of the same key, as `zriimget` would read them, for as
  /// long as each is below `bound` and whole in the stream's buffer and `take` wants more. It stops
  /// before any other entry, which `zriimget` then reads. `take(at, new_document)` learns whether
  /// the entry has the mark of a new document, and gives false to stop after it.
  template <typename Take>
  void read_run(Occurrence bound, Take&& take);

  const std::string& key() const { return key_; }
  const Occurrence& at() const { return at_; }

 private:
  Step read_marked(std::int32_t code);
  /// After the mark of a new document, which most marks are.
  Step read_document(std::int32_t code) {
    if (key_.empty()) return refuse(code);
    const std::int32_t step = zrihlin(&in_);
    const std::int32_t first = zrihlin(&in_);
    const std::int64_t document = std::int64_t{at_.document} + step;
    if (step < 0 || first < 1 || document > no_document) return refuse(code);
    at_ = {static_cast<std::int32_t>(document), first - 1};
    return Step::same_key;
  }
  bool read_key();
  Step refuse(std::int32_t value);

  const IndexLog& log_;
  BulkStream in_;
  Offset next_segment_ = 0;
  std::string key_;
  Occurrence at_;
};

template <typename Take>
void SegmentReader::read_run(Occurrence bound, Take&& take) {
  if (key_.empty()) return;
  // Kept apart from the members, which bytes that `take` writes could otherwise alias.
  std::uint8_t* at = in_.current;
  const std::uint8_t* const end = in_.read_end;
  Occurrence last = at_;
  // A marker decodes as a negative number, which ends the run as it makes `zriimget` refuse.
  for (bool more = true; more && end - at >= std::ptrdiff_t{longest_same_key_entry};) {
    const std::uint8_t* next = at;
    Occurrence entry = last;
    const bool new_document = *next == new_document_mark;
    if (new_document) {
      ++next;
      const std::int32_t step = ZRVARINT::decode_in_room(next);
      const std::int32_t first = ZRVARINT::decode_in_room(next);
      const std::int64_t document = std::int64_t{last.document} + step;
      if (step < 0 || first < 1 || document > no_document) break;
      entry = {static_cast<std::int32_t>(document), first - 1};
    } else {
      const std::int32_t step = ZRVARINT::decode_in_room(next);
      if (step < 0 || std::int64_t{last.position} + step > highest_position) break;
      entry.position += step;
    }
    if (!(entry < bound)) break;
    at += next - at;
    last = entry;
    more = take(entry, new_document);
  }
  in_.current = at;
  at_ = last;
}

}  // namespace orvex
