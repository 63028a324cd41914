#include "engine/index/index_files.h"

#include <unistd.h>

#include "engine/base/file_moves.h"
#include "engine/base/file_system.h"
#include "engine/base/paths.h"
#include "engine/index/free_space.h"
#include "engine/index/job/rounds.h"
#include "engine/store/dictionary/format.h"

namespace orvex {
namespace {

constexpr Site empty_pair_site{515};
constexpr mode_t permission_bits = 0777;
constexpr std::size_t flags_byte = 4;
constexpr std::size_t version_byte = 1;
constexpr std::size_t tables_size_byte = 6;
/// Makes the first number of the block index negative.
constexpr std::array<std::uint8_t, 1> index_mark{0xFF};

bool sync_path(ZRAPIH* api, const std::string& path) {
  const auto file = RecordFile::open(api, path, Open::read | Open::close_on_exec);
  return file && file.sync();
}

/// A new file on its way into the place of an old one.
class Replacement {
 public:
  Replacement(const IndexRun& run, std::string_view from_key, std::string_view to_key)
      : run_(run), from_(run.key(from_key)), to_(run.key(to_key)) {}

  /// Brings the file to the disk and into the target's directory, where a rename needs no space.
  bool prepare() {
    if (directory_of(from_) != directory_of(to_) && !move_to(to_ + ".new")) return false;
    return sync_path(run_.api, from_) || explain(from_);
  }

  bool commit() { return move_to(to_) && (sync_path(run_.api, directory_of(to_)) || explain(to_)); }
  /// Whether the file has taken the target's place, even if that is not yet sure to last.
  bool in_place() const { return from_ == to_; }

  void discard() const {
    if (from_ != to_) discard_file(run_.api, from_);
  }

 private:
  bool move_to(const std::string& target) {
    const Ownership ownership(from_);
    if (zrufmv(run_.api, from_, target, Copy::make_directories) != MoveResult::done) {
      run_.log.say(IndexMessage::cannot_move, from_, target);
      if (zregerr(run_.api) != Error::cannot_remove) return explain(target);
      run_.log.say(IndexMessage::cannot_remove, from_);
      return false;
    }
    ownership.give_to(from_ = target);
    return true;
  }

  bool explain(const std::string& path) const {
    run_.log.write_failed(path);
    return false;
  }

  const IndexRun& run_;
  std::string from_;
  std::string to_;
};

/// The statuses that the word pass set must outlast a power failure, if the new index does.
bool secure_statuses(const IndexRun& run) {
  return sync_catalog(run.api, run.collection) == 0 || run.failed("zrcsput");
}

bool holds_no_word(ZRAPIH* api, const std::string& dictionary) {
  const ErrorKeeper keeper(api);
  const auto size = file_size(api, dictionary);
  return size && *size <= std::int64_t{DictionaryHeader::size};
}

/// An old dictionary that holds no word points into no postings, so the new postings can take
/// their place before it without a mark: until the new dictionary follows, the index is as empty
/// as it was. That spares a first job and the first round of a rebuild the window in which a kill
/// leaves the mark.
bool mark_old_dictionary(const IndexRun& run) {
  if (holds_no_word(run.api, run.key("DCT"))) return true;
  const auto failure = zrixdset(run.api, run.key("DCT"), true);
  if (!failure) return true;
  run.log.say(*failure, run.key("DCT"));
  run.log.say(IndexMessage::cannot_mark, run.key("DCT"));
  return false;
}

/// Once the new dictionary has its place, searches use the new pair, whatever failed after. Before
/// that the old dictionary stays, marked unless it was empty, and the next job indexes every
/// document again.
void note_failed_commit(const IndexRun& run, bool in_place) {
  auto& effect = run.api->state.get<RoundsInEffect>();
  if (in_place) {
    round_records(run.api).take_effect(effect);
  } else {
    effect = {};
  }
}

}  // namespace

Ownership::Ownership(const std::string& model) {
  if (::stat(model.c_str(), &status_.emplace()) != 0) status_.reset();
}

void Ownership::give_to(const std::string& path) const {
  if (!status_) return;
  ::chmod(path.c_str(), status_->st_mode & permission_bits);
  // Only root may give a file away; anyone else's new file simply stays theirs.
  [[maybe_unused]] const int refused = ::chown(path.c_str(), status_->st_uid, status_->st_gid);
}

RecordFile create_file(ZRAPIH* api, const std::string& path) {
  return RecordFile::open(api, path,
                          Open::read | Open::write | Open::truncate | Open::close_on_exec);
}

void discard_file(ZRAPIH* api, const std::string& path) {
  const ErrorKeeper keeper(api);
  zrrfdel(api, path);
}

void remove_work_file(const IndexRun& run, std::string_view key) {
  const ErrorKeeper keeper(run.api);
  if (zrrfdel(run.api, run.key(key)) != 0 && zregerr(run.api) != Error::not_found) {
    run.log.say(IndexMessage::cannot_remove, run.key(key));
  }
}

BulkStream::BulkStream(const RecordFile& file, Offset offset, std::size_t buffer_size,
                       Writeback writeback)
    : FileStream(file.api(), file.slot(), {buffer_size}), writeback_(writeback) {
  borrow_slot();
  seek_to(offset);
  written_back_ = offset;
}

int BulkStream::flush(int c) {
  // Asked for piece by piece, the writing overlaps with the work that follows, and a busy disk
  // holds up the sync less. The last piece goes when the stream is written through, so that it
  // too is on its way while the file is checked.
  constexpr Offset writeback_piece = Offset{2} << 20;
  const Offset written = offset();
  const int result = FileStream::flush(c);
  const bool is_last_piece = c == no_byte && written > written_back_;
  if (writeback_ == Writeback::early && result != no_byte &&
      (is_last_piece || written - written_back_ >= writeback_piece)) {
    file_system(api).start_writeback(zrrftofd(api, slot()), written_back_, written - written_back_);
    written_back_ = written;
  }
  return result;
}

std::optional<IndexMessage> zrixdset(ZRAPIH* api, const std::string& path, bool being_updated) {
  auto file = RecordFile::open(api, path, Open::read | Open::write | Open::close_on_exec);
  if (!file) return IndexMessage::cannot_open;
  std::array<std::uint8_t, DictionaryHeader::size> header{};
  if (!file.read_exactly(0, header)) return IndexMessage::cannot_read;
  auto flags = Flags<DictionaryFlag>::from_word(header[flags_byte]);
  flags.set(DictionaryFlag::being_updated, being_updated);
  header[flags_byte] = flags.word();

  // A reader that has seen the header already meets the mark again in the block index.
  const Offset index = header[tables_size_byte] * Offset{DictionaryHeader::unit};
  const bool repeats_header =
      header[version_byte] < DictionaryHeader::first_version_with_index_numbers;
  const ByteView in_index = repeats_header  ? ByteView(header)
                            : being_updated ? ByteView(index_mark)
                                            : ByteView();
  if (file.write(0, header) && (index == 0 || file.write(index, in_index)) && file.sync() &&
      file.close()) {
    return std::nullopt;
  }
  if (zregerr(api) == Error::no_space) return IndexMessage::no_space;
  return zregerr(api) == Error::file_too_big ? IndexMessage::file_too_big
                                             : IndexMessage::cannot_write;
}

int zrbiinit(ZRAPIH* api, Replace replace, const std::string& dictionary,
             const std::string& postings) {
  if (replace == Replace::no && (file_size(api, dictionary) || file_size(api, postings))) {
    return fail(api, Error::exists, empty_pair_site);
  }
  const auto write = [&](const std::string& path, const Bytes& contents) {
    auto file = create_file(api, path);
    if (!file) zreserr(api, Error::cannot_open_for_writing, empty_pair_site);
    return file && file.write(0, contents) && file.close();
  };
  // The dictionary first: once it is empty, nothing points into the old postings any more.
  return write(dictionary, DictionaryHeader{}.encode()) && write(postings, Bytes(1)) ? 0 : -1;
}

bool zrixrnm(const IndexRun& run) {
  Replacement dictionary(run, "DUP", "DCT");
  Replacement postings(run, "RUP", "REF");
  // The new pair is on its way to the disk already; the catalog's writes join it, so that the
  // syncs wait for one stretch of writing, not for one after another.
  start_catalog_writeback(run.api, run.collection);
  // The dictionary is renamed last: its update mark keeps readers away until both files match.
  if (dictionary.prepare() && postings.prepare() && secure_statuses(run) &&
      mark_old_dictionary(run)) {
    if (postings.commit() && dictionary.commit()) return true;
    note_failed_commit(run, dictionary.in_place());
  }
  zrispsum(run);
  if (run.wants(JobOption::keep_work)) {
    run.log.note(IndexMessage::work_kept);
  } else {
    dictionary.discard();
    postings.discard();
  }
  return false;
}

}  // namespace orvex
