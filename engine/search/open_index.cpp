/*
 * Keeps the index files of searched collections open and presents them to a query as a
 * `Vocabulary`. `OpenIndexCache::open` hands out an entry whose dictionary file is unchanged;
 * otherwise it opens the files anew, waiting a limited time for an update to end. `zrqtdct` then
 * wraps the dictionary, whose terms point to ranges of the postings file, while `zrqtdyx` wraps
 * the B-tree, whose occurrences are encoded in memory. Both vocabularies refer to the `OpenIndex`
 * they were made from and share the stop set held by its dictionary reader, so they must not
 * outlive the entry.
 */
#include "engine/search/open_index.h"

#include <tuple>

#include "engine/base/file_system.h"
#include "engine/store/dictionary/postings.h"

namespace orvex {
namespace {

constexpr Site open_site{1143};
constexpr Site term_site{276};

constexpr AttributeMask identity = Attribute::size | Attribute::modified | Attribute::changed;

// A check that fails is not a failure of the search: `open` just drops the entry and opens the
// files again.
bool is_current(const OpenIndex& files, const ZRBOOK& book) {
  const ErrorKeeper keeper(book.api);
  const ZRFATTR& then = files.dictionary_as_opened;
  ZRFATTR now;
  // Looks at the path, not at the open file. A dictionary moved into its place shows by another
  // inode, while the open one would still look unchanged.
  return zrufgatr(book.api, book.files[FileKey::dictionary], no_slot, identity, now) == 0 &&
         std::tie(now.inode, now.size, now.modified, now.changed) ==
             std::tie(then.inode, then.size, then.modified, then.changed) &&
         files.dictionary->zrdxread() == 0;
}

Error refusal_of(const OpenIndex& files, const ZRBOOK& book) {
  const DictionaryHeader& header = files.dictionary->header();
  // Tested before the rest because this is the error that `open_pair_patiently` waits on.
  if (header.flags.has(DictionaryFlag::being_updated)) return Error::dictionary_being_updated;
  if (header.version < DictionaryHeader::first_version_with_tables) return Error::unsupported;
  // A file with nothing after its header has no terms yet.
  if (files.dictionary_as_opened.size <= static_cast<Offset>(DictionaryHeader::size))
    return Error::not_indexed;
  // Terms looked up in another form than the one they are stored in are never found.
  const bool keys_agree = !book.catalog || header.has_key_form(KeyForm(book.info().flags.word()));
  return keys_agree ? Error::none : Error::index_damaged;
}

// The block index is read after the postings file is opened: it would show the mark of an update
// that replaced the postings in between.
bool open_pair(const ZRBOOK& book, OpenIndex& files) {
  ZRAPIH* api = book.api;
  files.dictionary = zrdopen(api, book.files[FileKey::dictionary]);
  // Taken from the open slot, not from the path, so that the attributes belong to the file that
  // was really opened even if another has replaced it since.
  if (!files.dictionary || zrufgatr(api, "", files.dictionary->file().slot(), identity,
                                    files.dictionary_as_opened) != 0) {
    return false;
  }
  if (const Error error = refusal_of(files, book); error != Error::none)
    return reject(api, error, open_site);
  files.postings =
      RecordFile::open(api, book.files[FileKey::postings], Open::read | Open::close_on_exec);
  // -1 stands for a postings file that did not open and makes the result false; an empty file, of
  // size 0, is accepted.
  files.postings_size = files.postings ? files.postings.size() : -1;
  return files.postings_size >= 0 && files.dictionary->zrdxread() == 0;
}

// An update may be swapping the pair at this very moment. Its mark stays while the job moves both
// files into place and brings their directory to the disk, which can take a busy disk a good part
// of a second. A job killed meanwhile leaves the mark for the next one to clear, so the wait ends.
bool open_pair_patiently(const ZRBOOK& book, OpenIndex& files) {
  constexpr int wait_milliseconds = 20;
  constexpr int most_waits = 100;
  bool damage_seen = false;
  for (int waits = 0;;) {
    if (open_pair(book, files)) return true;
    const Error error = zregerr(book.api);
    // Damage may be seen just because the pair was changing, so the first such error leads to
    // another try at once; a second one is final.
    if (error == Error::index_damaged && !std::exchange(damage_seen, true)) continue;
    // Allows 100 waits of 20 ms, about 2 seconds, and so 101 tries, besides the one that damage
    // may add. Any other error ends the loop at once.
    if (error != Error::dictionary_being_updated || waits++ == most_waits) return false;
    file_system(book.api).await_writer(wait_milliseconds);
  }
}

class DictionaryVocabulary final : public Vocabulary {
 public:
  explicit DictionaryVocabulary(OpenIndex& files) : files_(files), reader_(*files.dictionary) {}

  KeyForm key_form() const override { return reader_.key_form(); }
  const ZRSTOPSET& stop_set() const override { return *reader_.stop_set; }

  // A small dictionary does not state the number, but every document has an entry for its date.
  std::optional<std::int32_t> document_count() override {
    if (reader_.index().documents > 0) return reader_.index().documents;
    ZRDCTENT entry;
    const Lookup found = find(entry, date_word, zones::date);
    if (found == Lookup::failed) return std::nullopt;
    // A word that is not found, or found in another zone, counts as 0 documents; an empty optional
    // is kept for a failed lookup.
    return found == Lookup::found && entry.zone == zones::date ? entry.documents : 0;
  }

  Lookup find(ZRDCTENT& entry, std::string_view word, Zone zone) override {
    return reader_.zrdctfnd(entry, word, zone);
  }

  // A term's postings end where the next term's begin.
  bool step(ZRDCTENT& entry, TermPostings* postings) override {
    // Saved first, because `zrdctget` overwrites the entry with the next one.
    const Offset start = entry.offset;
    NextEntry next = NextEntry::stop_word;
    while (next == NextEntry::stop_word) next = reader_.zrdctget(entry);
    if (next == NextEntry::failed || !postings) return next != NextEntry::failed;
    // The last term has no successor, so the file's size ends it. A term at 400 followed by one at
    // 460 gets 60 bytes; as the last one in a file of 1000 bytes it gets 600.
    const Offset end = next == NextEntry::end ? files_.postings_size : entry.offset;
    *postings = {start, end - start};
    // A range that is empty, runs backwards or leaves the file means damage, since offsets have to
    // rise from term to term.
    if (start < end && end <= files_.postings_size) return true;
    return reject(files_.postings.api(), Error::index_damaged, term_site);
  }

  bool rest_is_sound() override { return reader_.rest_of_range_is_sound(); }

 private:
  OpenIndex& files_;
  ZRDCTRD& reader_;
};

void append_number(Bytes& bytes, std::int32_t number) {
  std::array<std::uint8_t, ZRVARINT::longest> encoded;
  // `zruhso` returns how many bytes it wrote, and only those are appended.
  bytes.insert(bytes.end(), encoded.begin(), encoded.begin() + zruhso(encoded.data(), number));
}

// Encodes occurrences as gaps, and so expects them grouped by document. After positions 3 and 7 in
// document 5, position 2 in document 9 is written as `next_document`, 4 for the document and 3 for
// the position.
TermPostings as_postings(const std::vector<Occurrence>& occurrences) {
  TermPostings postings;
  Occurrence last;
  for (const Occurrence at : occurrences) {
    if (at.position == ZRYHANDLE::removed_position) {
      // Removals go to their own list and leave `last` alone, so the gaps of the held occurrences
      // are not disturbed.
      postings.removed_from.push_back(at.document);
      continue;
    }
    if (at.document != last.document) {
      if (!postings.held.empty()) postings.held.push_back(postings::next_document);
      append_number(postings.held,
                    static_cast<std::int32_t>(std::int64_t{at.document} - last.document));
      // Counting from -1 makes position 0 a gap of 1, so rising positions never give a gap of 0.
      last.position = -1;
    }
    append_number(postings.held,
                  static_cast<std::int32_t>(std::int64_t{at.position} - last.position));
    last = at;
  }
  // A term with nothing but removals keeps `held` empty, without an end mark.
  if (!postings.held.empty()) postings.held.push_back(postings::end_of_term);
  return postings;
}

class TreeVocabulary final : public Vocabulary {
 public:
  explicit TreeVocabulary(OpenIndex& files) : tree_(*files.tree) {
    // The stop set must have been loaded by now, and must stay where it is while the tree uses it.
    tree_.stop_set = &*files.dictionary->stop_set;
  }

  KeyForm key_form() const override { return tree_.key_form(); }
  const ZRSTOPSET& stop_set() const override { return *tree_.stop_set; }
  std::optional<std::int32_t> document_count() override { return 0; }

  Lookup find(ZRDCTENT& entry, std::string_view word, Zone zone) override {
    return tree_.zrybtfnd(entry, word, zone);
  }

  bool step(ZRDCTENT& entry, TermPostings* postings) override {
    std::vector<Occurrence> occurrences;
    // The occurrences have to be read before `zrybtget` moves on to the next term. Without
    // `postings` the reading is skipped.
    if (postings && !tree_.read_occurrences(occurrences)) return false;
    if (postings) *postings = as_postings(occurrences);
    const NextEntry next = tree_.zrybtget(entry);
    if (next == NextEntry::end) entry.set_to_end();
    return next != NextEntry::failed;
  }

 private:
  ZRYHANDLE& tree_;
};

}  // namespace

OpenIndex* OpenIndexCache::open(const ZRBOOK& book) {
  for (const auto& files : entries_) {
    if (files->collection == book.handle && is_current(*files, book)) return files.get();
  }
  forget(book.handle);
  // Makes room by dropping the last entry; an `OpenIndex` handed out for it is gone from here on.
  if (std::ssize(entries_) >= book.api->settings.cache_entries) entries_.pop_back();

  auto files = std::make_unique<OpenIndex>();
  files->collection = book.handle;
  if (!open_pair_patiently(book, *files)) return nullptr;
  if (book.flags.has(BookFlag::has_tree)) {
    files->tree = zryiobop(book.api, book.files[FileKey::tree]);
    if (!files->tree) return nullptr;
  }
  // Added only once all its files are open, so a failed opening is never found by a later call.
  // The entry is held by pointer and keeps its address when the vector grows.
  return entries_.emplace_back(std::move(files)).get();
}

void OpenIndexCache::forget(ZRBHANDLE collection) {
  std::erase_if(entries_,
                [collection](const auto& files) { return files->collection == collection; });
}

std::unique_ptr<Vocabulary> zrqtdct(OpenIndex& files) {
  ZRDCTRD& reader = *files.dictionary;
  if (!reader.stop_set && reader.zrdtbrd() != 0) {
    // Leaves no partly read stop set behind, which the next call would take for a complete one.
    reader.stop_set.reset();
    return nullptr;
  }
  // A dictionary without a stop set gets one made here, so that `stop_set()` has something to
  // refer to.
  if (!reader.stop_set)
    reader.stop_set = ZRSTOPSET{.tables = zruccini(files.postings.api(), {}, false)};
  return std::make_unique<DictionaryVocabulary>(files);
}

std::unique_ptr<Vocabulary> zrqtdyx(OpenIndex& files) {
  // The dictionary's vocabulary is made just to have the stop set loaded, and is dropped at once.
  // The collection must have a tree.
  return zrqtdct(files) ? std::make_unique<TreeVocabulary>(files) : nullptr;
}

}  // namespace orvex
