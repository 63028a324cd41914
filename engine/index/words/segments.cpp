/*
 * Encodes sorted entries into segments and decodes them again, leaving out what a key shares with
 * the last and storing most occurrences as differences. The writer keeps the last key and
 * occurrence, and the first entry that sorts lower breaks its stream down. A segment's entries
 * must come between `zriomopn` and `zriomseg`. The reader rebuilds the same state, so it can only
 * go forward from a segment's start, and it refuses what it cannot decode.
 */
#include "engine/index/words/segments.h"

#include <algorithm>
#include <bit>

namespace orvex {
namespace {

constexpr Site read_site{1252};
constexpr Site write_site{1253};
constexpr std::size_t longest_key = 253;

using Link = std::array<std::uint8_t, sizeof(std::int32_t)>;

std::string in_hexadecimal(std::string_view key) {
  std::string text;
  for (const auto byte : bytes_of(key)) text += hex_byte(byte) + ' ';
  return text;
}

/// Writes an entry of the key before, where there is room for the longest; past it, or null with
/// nothing written when it sorts before the last.
[[gnu::always_inline]] inline std::uint8_t* put_after(std::uint8_t* out, Occurrence last,
                                                      Occurrence at) {
  // After document 5, position 10, the same document's position 14 is written as 4, and document
  // 7, position 0 as FD, 2, 1.
  if (at.document == last.document && at.position >= last.position) {
    return out + zruhso(out, at.position - last.position);
  }
  if (!(at > last)) return nullptr;
  *out++ = new_document_mark;
  out += zruhso(out, at.document - last.document);
  return out + zruhso(out, at.position + 1);
}

}  // namespace

void SegmentWriter::zriomopn() {
  segment_start_ = out_.offset();
  // With no last key, the first entry carries its key whole, which the reader needs to start here.
  key_.clear();
  write_bytes(&out_, Link{});
}

void SegmentWriter::zriomput(std::string_view key, Occurrence at) {
  if (key == key_) return put(at);
  if (key < key_) return report(Disorder::key, key, at);
  // The key sorts above the last, so it is no prefix of it and some byte remains. After "word",
  // "work" becomes FC, 3, k, 00.
  const std::size_t shared = std::ranges::mismatch(key, key_).in1 - key.begin();
  zrfputc(new_key_mark, &out_);
  zrfputc(static_cast<int>(shared), &out_);
  for (const char byte : key.substr(shared)) zrfputc(byte, &out_);
  zrfputc(0, &out_);
  zrihlout(&out_, at.document);
  zrihlout(&out_, at.position + 1);
  key_ = key;
  last_ = at;
}

void SegmentWriter::put_all(std::span<const Occurrence> run) {
  while (!run.empty()) {
    const auto room =
        static_cast<std::size_t>(out_.write_end - out_.current) / longest_same_key_entry;
    if (room == 0) {
      put(run.front());
      run = run.subspan(1);
      continue;
    }
    const std::span part = run.first(std::min(room, run.size()));
    std::uint8_t* out = out_.current;
    std::size_t taken = 0;
    for (const Occurrence at : part) {
      std::uint8_t* const next = put_after(out, last_, at);
      if (!next) break;
      out = next;
      last_ = at;
      ++taken;
    }
    out_.current = out;
    out_.flags.set(StreamFlag::dirty);
    run = run.subspan(taken);
    // An occurrence out of order is reported as `put` reports it.
    if (taken < part.size()) {
      for (const Occurrence at : run) put(at);
      return;
    }
  }
}

void SegmentWriter::put_run(std::string_view key, const DealtRun& run) {
  if (run.size() == 0) return;
  // `put_at_once` does not compare the keys, so only a higher one may go there. A run that it
  // turns down is written from a sorted copy.
  if (key > key_ && put_at_once(key, run)) return;
  const std::span occurrences = run.in_order(sorted_);
  zriomput(key, occurrences.front());
  put_all(occurrences.subspan(1));
}

/// Writes a run that is in order as `zriomput` and `put_all` would, or gives false with nothing
/// written. The bytes go through a pointer of their own, so that they count only once the run has
/// been found in order: into the stream's buffer when it has room for the longest entries, else
/// into a room of their own, from which they are written as a whole.
bool SegmentWriter::put_at_once(std::string_view key, const DealtRun& dealt) {
  // A copy of its own, which the bytes written cannot alias, stays in registers.
  const DealtRun run = dealt;
  const std::size_t shared = std::ranges::mismatch(key, key_).in1 - key.begin();
  const std::string_view rest = key.substr(shared);
  const std::size_t longest =
      3 + rest.size() + 2 * ZRVARINT::longest + (run.size() - 1) * longest_same_key_entry;
  const bool in_buffer = static_cast<std::size_t>(out_.write_end - out_.current) >= longest;
  if (!in_buffer && encoded_room_ < longest) {
    encoded_.reset();
    encoded_ = std::make_unique_for_overwrite<std::uint8_t[]>(longest);
    encoded_room_ = longest;
  }
  std::uint8_t* const start = in_buffer ? out_.current : encoded_.get();
  std::uint8_t* out = start;
  Occurrence last = run[0];
  *out++ = new_key_mark;
  *out++ = static_cast<std::uint8_t>(shared);
  out = std::ranges::copy(bytes_of(rest), out).out;
  *out++ = 0;
  out += zruhso(out, last.document);
  out += zruhso(out, last.position + 1);
  for (std::size_t i = 1; i < run.size(); ++i) {
    const Occurrence at = run[i];
    out = put_after(out, last, at);
    // The stream's place, `key_` and `last_` are still as they were, so `put_run` can start over.
    if (!out) return false;
    last = at;
  }
  if (in_buffer) {
    out_.current = out;
    out_.flags.set(StreamFlag::dirty);
  } else {
    write_bytes(&out_, {start, static_cast<std::size_t>(out - start)});
  }
  key_ = key;
  last_ = last;
  return true;
}

void SegmentWriter::put_document(Occurrence at) {
  if (at < last_)
    return report(at.document < last_.document ? Disorder::document : Disorder::position, key_, at);
  zrfputc(new_document_mark, &out_);
  zrihlout(&out_, at.document - last_.document);
  zrihlout(&out_, at.position + 1);
  last_ = at;
}

void SegmentWriter::report(Disorder reason, std::string_view key, Occurrence at) {
  // Once the stream has failed, the entries that follow are not reported, so one disorder does not
  // fill the log.
  if (out_.failed()) return;
  log_.say(IndexMessage::entry_out_of_order, reason, out_.offset(), key, at.document, at.position,
           key_, last_.document, last_.position);
  log_.print("%s %s\n", in_hexadecimal(key), in_hexadecimal(key_));
  log_.note(IndexMessage::internal_error);
  out_.break_down(Error::index_damaged, write_site);
}

bool SegmentWriter::zriomseg() {
  zriomput(segment_end_key, {no_document, highest_position});
  // The buffer goes out first, as it may still hold the empty link from `zriomopn`, which would
  // later overwrite the real one. A segment that ends at offset 900 gets the link 900, where the
  // next begins.
  return out_.write_through() &&
         file_.write(segment_start_, std::bit_cast<Link>(static_cast<std::int32_t>(out_.offset())));
}

bool SegmentReader::zriimseg(Offset start) {
  Link link{};
  in_.flags.clear(StreamFlag::at_end);
  if (in_.seek_to(start) != 0) return false;
  const bool has_link = read_bytes(&in_, link) == link.size();
  next_segment_ = std::bit_cast<std::int32_t>(link);
  // Without a key before it, only an entry that shares 0 bytes and brings its own key is accepted
  // as the first.
  key_.clear();
  return (has_link ? read_marked(zrihlin(&in_)) : refuse(no_byte)) == Step::new_key;
}

// Marks arrive as negative numbers, FC as -4 and FD as -3, so none passes for a step in position.
// A step that would exceed `highest_position` also comes here from `zriimget`, matches neither
// mark and is refused.
SegmentReader::Step SegmentReader::read_marked(std::int32_t code) {
  if (code == static_cast<std::int8_t>(new_document_mark)) return read_document(code);
  if (code != static_cast<std::int8_t>(new_key_mark) || !read_key()) return refuse(code);
  const std::int32_t step = zrihlin(&in_);
  const std::int32_t first = zrihlin(&in_);
  if (step < 0 || first < 1) return refuse(code);
  at_ = {step, first - 1};
  return Step::new_key;
}

// After "word", the bytes 3, k, 00 give "work". A key of 253 bytes is accepted, but a further byte
// before the 00 ends the loop and fails the last test.
bool SegmentReader::read_key() {
  const int shared = zrfgetc(&in_);
  if (shared < 0 || shared > std::ssize(key_)) return false;
  key_.resize(shared);
  int byte = 0;
  while ((byte = zrfgetc(&in_)) > 0 && key_.size() < longest_key) key_ += static_cast<char>(byte);
  return byte == 0 && !key_.empty();
}

SegmentReader::Step SegmentReader::refuse(std::int32_t value) {
  // A failed stream is no format error, so nothing is logged or set for it here.
  if (in_.failed()) return Step::failed;
  log_.print("zriimget: format error at offset %ld value %d\n", in_.offset(), value);
  zreserr(in_.api, Error::index_damaged, read_site);
  return Step::failed;
}

}  // namespace orvex
