// Building the block index of a new dictionary.

#include <algorithm>

#include "engine/index/index_files.h"
#include "engine/index/update/finishing.h"
#include "engine/store/dictionary/postings.h"
#include "engine/store/dictionary/reader.h"

namespace orvex {
namespace {

constexpr Site build_site{197};
constexpr Site lengths_site{1210};

// Reads the dictionary one entry ahead: next_ is the result for the entry held in entry_, which
// has been read but not yet passed to note_numbers. That state carries over from one range to the
// next.
class IndexBuilder {
 public:
  IndexBuilder(ZRDCTRD& dictionary, const RecordFile& postings)
      : dictionary_(dictionary), postings_(postings) {}

  /// Spreads the ranges evenly over the blocks. The terms after the last range need no entry.
  bool build(Offset file_size) {
    const DictionaryHeader& header = dictionary_.header();
    const auto block_size = static_cast<Offset>(header.block_size);
    // Rounds up, so a partly filled last block counts: 4097 bytes of terms in blocks of 4096 make
    // 2 blocks.
    const Offset blocks = (file_size - header.first_block() + block_size - 1) / block_size;
    const Offset ranges =
        std::min(blocks, static_cast<Offset>(header.index_size / BlockIndex::slot_size));
    next_ = dictionary_.zrdctget(entry_);
    // Counting from 1 adds at most ranges - 1 entries, which leaves room for the extra slot that
    // zrixbld counts in used_index_size.
    for (Offset range = 1; range < ranges && next_ != NextEntry::end; ++range) {
      // Dividing before multiplying by block_size keeps each boundary on a whole block: 10 blocks
      // in 4 ranges give boundaries after blocks 2, 5 and 7.
      if (!add_range(blocks * range / ranges * block_size)) return false;
    }
    return next_ != NextEntry::failed;
  }

  const BlockIndex& index() const { return index_; }
  const ZRDCTENT& last_entry() const { return entry_; }
  NextEntry last_result() const { return next_; }

 private:
  // Counts from the first block, as the boundaries do, so the ends stay valid when the index area
  // grows and the terms move.
  Offset entry_end() const { return dictionary_.offset() - dictionary_.header().first_block(); }

  bool add_range(Offset boundary) {
    const Offset start = index_.ranges.empty() ? 0 : index_.ranges.back().end;
    // With the smallest blocks, one long entry can pass two boundaries.
    if (start >= boundary) return true;
    for (;; next_ = dictionary_.zrdctget(entry_)) {
      // Running out of entries before the boundary is a failure here, unlike the end met after a
      // range has been closed.
      if (next_ == NextEntry::failed || next_ == NextEntry::end || !note_numbers()) return false;
      if (entry_end() >= boundary) break;
    }
    // The range must be taken now, because the next read replaces entry_ and moves the offset.
    const BlockIndex::Range range{BlockIndex::prefix_of(entry_.term(), dictionary_.key_form()),
                                  entry_end()};
    next_ = dictionary_.zrdctget(entry_);
    // If nothing follows, the range is dropped and build stops. A plain term as the next result
    // means that the range does not end where it may, and is refused as damage.
    if (next_ == NextEntry::end) return true;
    if (next_ == NextEntry::term) return reject(postings_.api(), Error::index_damaged, build_site);
    if (range.end - start > Offset{BlockIndex::longest_range})
      return reject(postings_.api(), Error::too_long, build_site);
    index_.ranges.push_back(range);
    // Copied with each range, so the index holds the numbers as they stood at its last range. The
    // entry just read ahead is not yet in them.
    index_.documents = documents_;
    index_.longest_document = longest_;
    return next_ != NextEntry::failed;
  }

  bool note_numbers() {
    if (next_ == NextEntry::stop_word) return true;
    // A date entry with another document count than the lengths makes both numbers void: 100
    // lengths against 120 dated documents leave 0 and 0.
    if (entry_.zone == zones::date && entry_.documents != documents_) documents_ = longest_ = 0;
    if (entry_.zone != zones::length) return true;
    documents_ = entry_.documents;
    longest_ = 0;
    BulkStream file(postings_, entry_.offset);
    PostingsReader lengths(file);
    // The length of a document is stored as the position of its posting, so the largest position
    // is the longest document.
    for (bool more = lengths.begin_term(entry_.documents); more; more = lengths.next()) {
      longest_ = std::max(longest_, lengths.at().position);
    }
    // Each document has exactly one length, so the two counts must agree.
    return (!lengths.damaged() && entry_.occurrences == entry_.documents) ||
           reject(postings_.api(), Error::index_damaged, lengths_site);
  }

  ZRDCTRD& dictionary_;
  const RecordFile& postings_;
  ZRDCTENT entry_;
  NextEntry next_ = NextEntry::end;
  std::int32_t documents_ = 0;
  std::int32_t longest_ = 0;
  BlockIndex index_;
};

/// The size of the index area was chosen before the terms were known. This makes it large enough
/// for them, as far as a header can say so, and moves them to make room.
bool widen_index_area(const RecordFile& file, DictionaryHeader header, Offset file_size) {
  constexpr std::size_t step = 4096;
  constexpr std::size_t largest_area = 255 * DictionaryHeader::unit;
  // A range ends with a block, so some are longer than the average.
  constexpr std::size_t terms_per_step =
      step / BlockIndex::slot_size * (BlockIndex::longest_range / 2);
  const Offset first_block = header.first_block();
  // The added step rounds up: terms for 2.5 steps get 3, and terms for exactly 2 get 3 as well.
  const std::size_t steps = static_cast<std::size_t>(file_size - first_block) / terms_per_step + 1;
  // The area never shrinks, and it stops at the largest size a header can express.
  header.index_size = std::clamp(steps * step, header.index_size, largest_area);
  const Offset shift = header.first_block() - first_block;
  // No growth is possible. The error is left as it was, which tells the caller this case from a
  // failed read or write.
  if (shift == 0) return false;

  Bytes buffer(BulkStream::default_buffer_size);
  // Moves the terms from the back to the front, since old and new places overlap and the other
  // order would overwrite terms not yet read.
  for (Offset end = file_size; end > first_block;) {
    const auto piece =
        ByteSpan(buffer).first(std::min(std::ssize(buffer), std::ptrdiff_t{end - first_block}));
    end -= std::ssize(piece);
    if (!file.read_exactly(end, piece) || !file.write(end + shift, piece)) return false;
  }
  return file.write(0, header.encode()) &&
         file.write(static_cast<Offset>(header.tables_size), BlockIndex{}.encode(header));
}

}  // namespace

IndexBuild zrixbld(ZRAPIH* api, const IndexLog& log, const std::string& dictionary,
                   const std::string& postings) {
  const auto reader = zrdopen(api, dictionary, Open::read | Open::write);
  // Without a reader this stays empty, so one test covers both files and the log can name the one
  // that failed.
  const auto references =
      reader ? RecordFile::open(api, postings, Open::read | Open::close_on_exec) : RecordFile{};
  if (!references) {
    log.say(IndexMessage::cannot_open, reader ? postings : dictionary);
    return IndexBuild::failed;
  }
  const Offset size = reader->file().size();
  if (size < 0) {
    log.say(IndexMessage::size_unknown);
    return IndexBuild::failed;
  }

  IndexBuilder builder(*reader, references);
  if (!builder.build(size)) {
    if (zregerr(api) == Error::too_long) {
      // The open reader still has the old header, so the build starts again from a fresh one. Each
      // retry needs a larger area, so the retries come to an end.
      if (widen_index_area(reader->file(), reader->header(), size))
        return zrixbld(api, log, dictionary, postings);
      if (zregerr(api) != Error::too_long) {
        log.write_failed(dictionary);
        return IndexBuild::failed;
      }
    }
    log.print("%w: format error in file %s\n", build_site, dictionary);
    log.print("%w: term \"%S\" rc %d zrftell %ld\n", build_site, builder.last_entry().word,
              builder.last_result(), reader->offset());
    if (zregerr(api) == Error::too_long) {
      log.print("%s: the dictionary is too large for a block index\n", log.program());
    } else {
      log.note(IndexMessage::internal_error);
    }
    return IndexBuild::format_error;
  }
  DictionaryHeader header = reader->header();
  // Must be set before the index is encoded, as encode takes this header. With 7 ranges, 8 slots
  // are in use.
  header.used_index_size = (builder.index().ranges.size() + 1) * BlockIndex::slot_size;
  if (reader->file().write(0, header.encode()) &&
      reader->file().write(static_cast<Offset>(header.tables_size),
                           builder.index().encode(header))) {
    return IndexBuild::built;
  }
  log.write_failed(dictionary);
  return IndexBuild::failed;
}

}  // namespace orvex
