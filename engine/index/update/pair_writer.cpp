/*
 * Produces a new dictionary and its postings in one pass over ascending keys. zridupwr first
 * writes the header and tables to a file of their own; zrioin takes up such a dictionary, drops
 * what follows the tables and creates the postings. The caller then passes occurrences to zriocnd
 * and the add methods, and zrioix finishes both files. An entry's offset is written when its term
 * begins, but its counts only when the next term or zrioix ends it, so the order of these writes
 * is part of the format.
 */
#include "engine/index/update/pair_writer.h"

#include <algorithm>

#include "engine/base/text.h"

namespace orvex {
namespace {

constexpr Site tables_site{94};
constexpr Site header_site{168};
constexpr Site order_site{171};

struct Sizes {
  std::int64_t up_to;
  std::size_t index;
  std::size_t block;
};

// Rows must ascend for the binary search. An old dictionary of 1,000,000 bytes is expected to
// reach 1,062,500, which selects the third row: 8192 and 2048.
constexpr Sizes sizes_by_dictionary[] = {{262144, 4096, 1024},
                                         {1048576, 4096, 2048},
                                         {2097152, 8192, 2048},
                                         {4194304, 8192, 4096},
                                         {largest_offset * 2, 8192, 8192}};

/// The number after a letter in the value of `IND`, such as "x8192 b2048"; 0 without one.
std::int32_t size_setting(std::string_view settings, char letter) {
  std::int32_t value = 0;
  const std::size_t at = settings.rfind(letter);
  if (at != settings.npos) zrufscnl(settings.substr(at + 1), "", value);
  return std::max(value, 0);
}

void choose_sizes(DictionaryHeader& header, std::string_view settings, std::int64_t old_size) {
  const std::int32_t stated = size_setting(settings, 'd');
  const std::int64_t expected = stated != 0 ? stated : old_size + old_size / 16;
  const Sizes& usual = *std::ranges::lower_bound(sizes_by_dictionary, expected, {}, &Sizes::up_to);
  const auto choose = [&](char letter, std::size_t otherwise) {
    // A setting is cut down to whole units, and one below a single unit counts as not given.
    const auto units =
        static_cast<std::uint8_t>(size_setting(settings, letter) / DictionaryHeader::unit);
    return units != 0 ? units * DictionaryHeader::unit : otherwise;
  };
  header.index_size = choose('x', usual.index);
  header.block_size = choose('b', usual.block);
}

}  // namespace

int zridupwr(const IndexRun& run, const ZRDCTRD& old) {
  ZRAPIH* api = run.api;
  const auto old_size = file_size(api, run.key("DCT"));
  if (!old_size) return fail(api, Error::system_call, header_site);
  if (!old.stop_set || !old.stop_set->tables) return fail(api, Error::bad_argument, tables_site);
  // A copy, because the file time may change below while the old dictionary keeps its own.
  ZRSTOPSET set = *old.stop_set;

  DictionaryHeader header;
  header.flags = DictionaryFlag::counts | DictionaryFlag::largest_count |
                 Flags<DictionaryFlag>::from_word(KeyForm(run.catalog_flags.word()).bits());
  // Readers of that version take the option "a" from the dictionary.
  if (old.header().version == DictionaryHeader::first_version_with_tables &&
      set.options.starts_with('a')) {
    header.version = old.header().version;
  }
  choose_sizes(header, run.key("IND"), *old_size);
  // The postings were cut with the stored words and classes, so of a changed file only the time is
  // taken.
  if (ZRFATTR stop_file;
      !set.stored_block.empty() &&
      zrufgatr(api, run.key("STP"), no_slot, Attribute::modified, stop_file) == 0) {
    set.file_time = static_cast<std::uint32_t>(stop_file.modified);
  }
  Bytes block = encode_tables_block(set, header);
  // The size is known only once the block is encoded, so the header is written over the block's
  // start afterwards.
  header.tables_size = block.size();
  std::ranges::copy(header.encode(), block.begin());

  auto file = create_file(api, run.key("DUP"));
  if (!file) return -1;
  Ownership(run.key("DCT")).give_to(run.key("DUP"));
  // A failed close counts as a failed write, and the partial file is discarded.
  if (file.write(0, block) && file.close()) return 0;
  discard_file(api, run.key("DUP"));
  return -1;
}

std::unique_ptr<ZRDCTWR> ZRDCTWR::zrioin(const IndexLog& log, ZRAPIH* api,
                                         const std::string& dictionary,
                                         const std::string& postings) {
  const auto begun = zrdopen(api, dictionary);
  File terms{dictionary, begun
                             ? RecordFile::open(api, dictionary, Open::write | Open::close_on_exec)
                             : RecordFile{}};
  // Cutting back to the tables removes any terms of an earlier attempt. `begun` is null only when
  // the file is empty too, so the first test keeps it from being used.
  if (!terms.file || !terms.file.resize(static_cast<Offset>(begun->header().tables_size))) {
    log.say(IndexMessage::cannot_open, dictionary);
    return nullptr;
  }
  File references{postings, create_file(api, postings)};
  if (!references.file) {
    log.say(IndexMessage::cannot_create, postings);
    return nullptr;
  }
  Ownership(dictionary).give_to(postings);
  return std::make_unique<ZRDCTWR>(log, std::move(terms), std::move(references), begun->header());
}

ZRDCTWR::ZRDCTWR(const IndexLog& log, File dictionary, File postings,
                 const DictionaryHeader& header)
    : log_(log),
      dictionary_file_(std::move(dictionary)),
      postings_file_(std::move(postings)),
      terms_(dictionary_file_.file, static_cast<Offset>(header.tables_size),
             BulkStream::default_buffer_size, BulkStream::Writeback::early),
      postings_(postings_file_.file, 0, BulkStream::default_buffer_size,
                BulkStream::Writeback::early),
      form_(header.key_form()),
      block_size_(static_cast<Offset>(header.block_size)),
      next_block_(header.first_block()) {
  // An empty index holds the place between the tables and the first block until the real one is
  // built.
  write_bytes(&terms_, BlockIndex{}.encode(header));
}

template <typename... Arguments>
void ZRDCTWR::report(IndexMessage disorder, const Arguments&... arguments) {
  // Only the first failure is logged; later ones would merely follow from it.
  if (failed()) return;
  out_of_order_ = true;
  log_.say(disorder, order_site, arguments...);
  log_.note(IndexMessage::internal_error);
  zreserr(terms_.api, Error::index_damaged, order_site);
}

void ZRDCTWR::zriocnd(std::string_view key, Occurrence at) {
  const int order = key.compare(key_);
  if (order == 0) return add(at);
  // A key no longer than the overhead has an empty word.
  if (order < 0 || key.size() <= form_.key_overhead()) {
    return report(IndexMessage::key_out_of_order, key_, last_.document, last_.position, key,
                  at.document, at.position);
  }
  // The counts of the previous term belong directly after its entry, so they must go out before
  // the new key.
  end_term();
  write_term(key);
  if (at.document == 0) {
    zrfputc(term_entry::no_postings, &terms_);
    // Makes the next entry absolute. As documents_ stays 0, end_term writes no counts for a stop
    // word.
    last_offset_ = 0;
    // With the highest position as the last one, a real document under a stop word is reported as
    // disorder.
    last_ = {no_document, highest_position};
    return;
  }
  const Offset offset = postings_.offset();
  zrihlout(&terms_, static_cast<std::int32_t>(offset - std::exchange(last_offset_, offset)));
  ++term_count_;
  begin_document(at.document, at);
}

void ZRDCTWR::write_term(std::string_view key) {
  // Entries are not split: the first one to start at or past the boundary opens the next block and
  // is stored whole, with its full offset, so that reading can begin there.
  if (terms_.offset() >= next_block_) {
    if (zrdebug)
      log_.print("%w: dict block %ld offset %ld term \"%S\"\n", order_site, next_block_,
                 terms_.offset(), key);
    next_block_ += block_size_;
    last_offset_ = 0;
  }
  const bool absolute = last_offset_ == 0;
  const std::size_t in_common = std::ranges::mismatch(key, key_).in1 - key.begin();
  const std::size_t shared =
      absolute ? 0 : std::min<std::size_t>(in_common, term_entry::most_shared);
  key_ = key;

  // The separator is not stored, and so counts neither as shared nor as part of the rest.
  const std::size_t separator = form_.zone_last() ? key.size() - form_.key_overhead() : key.size();
  // With the zone last, RUN has its separator at 3. If 4 bytes are shared, the stored count is 3
  // and the rest is the zone alone.
  const bool shares_separator = shared > separator;
  const bool skips_separator = form_.zone_last() && !shares_separator;
  zrfputc(absolute ? term_entry::absolute : static_cast<int>(shared - shares_separator), &terms_);
  zrfputc(static_cast<int>(key.size() - shared - skips_separator), &terms_);
  for (std::size_t i = shared; i < key.size(); ++i) {
    if (i != separator) zrfputc(key[i], &terms_);
  }
}

// An occurrence equal to the last one passes both comparisons and writes nothing.
void ZRDCTWR::add_other(Occurrence at) {
  const bool repeats_stop_word = documents_ == 0 && at.document == 0;
  if (at.document < last_.document && !repeats_stop_word) {
    report(IndexMessage::document_out_of_order, at.document, last_.document, key_);
  } else if (at.position < last_.position && !repeats_stop_word) {
    report(IndexMessage::position_out_of_order, at.position, last_.position, at.document, key_);
  }
}

void ZRDCTWR::end_term() {
  if (documents_ == 0) return;
  end_document();
  zrfputc(postings::end_of_term, &postings_);
  // The second count leaves out one occurrence per document: 3 occurrences in 2 documents, at most
  // 2 in one, are stored as 2, 1, 2.
  for (const auto count : {documents_, occurrences_ - documents_, most_in_document_})
    zrihlout(&terms_, count);
  occurrence_count_ += occurrences_;
  documents_ = occurrences_ = most_in_document_ = 0;
}

bool ZRDCTWR::close(BulkStream& stream, File& file) const {
  if (stream.write_through() && file.file.close()) return true;
  log_.write_failed(file.path);
  return false;
}

bool ZRDCTWR::zrioix() {
  if (out_of_order_) return false;
  end_term();
  // Postings are never left empty. OldPair allows for this single byte when it looks for
  // leftovers.
  if (postings_.offset() == 0) zrfputc(postings::end_of_term, &postings_);
  return close(terms_, dictionary_file_) && close(postings_, postings_file_);
}

}  // namespace orvex
