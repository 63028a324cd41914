/*
 * Keeps the word tree of a collection in step with writes to its records. Opening the tree for
 * writing also sets up a sort batch and a text machine; without them `follow_up` ends in
 * `no_access`. A write queues the words of the record's old version, offset by `removal_base`, and
 * those of the new one in a single batch. Committing that batch passes it, sorted, to `zrybtupd`.
 */
#include "engine/store/btree/follow_up.h"

#include "engine/store/btree/tree.h"
#include "engine/store/catalog/codec.h"
#include "engine/store/dictionary/reader.h"
#include "engine/store/document.h"
#include "engine/store/text/field_definitions.h"
#include "engine/store/text/text_machine.h"

namespace orvex {
namespace {

constexpr Site prepare_site{474};

/// Whether a write changes which text a record stands for.
bool changes_document(const ZRCHDR& stored, const ZRCREC* written) {
  // Without a usable new version, the old text counts as changed, so that its words are queued for
  // removal.
  if (!written || !written->header || written->status.has(RecordStatus::removed)) return true;
  const ZRCHDR& header = *written->header;
  return header.name != stored.name || header.text_field != stored.text_field ||
         header.filters != stored.filters;
}

// The batch's callback captures `this`, so the object must keep its address once `zrysinit` has
// run; `zrbyopen` holds it by pointer.
class CollectionTree final : public VocabularyTree {
 public:
  CollectionTree(ZRAPIH* api, std::unique_ptr<ZRYHANDLE> tree)
      : api_(api), tree_(std::move(tree)) {}

  /// Prepares updates.
  int zrysinit(const ZRBOOK& book) {
    const ZRCATINFO& info = book.info();
    // Keys end in their zone, so a tree whose zones have another width than the catalog's would be
    // searched with keys that do not match.
    if (KeyForm(info.flags.word()) != tree_->key_form())
      return fail(api_, Error::wrong_kind, prepare_site);
    const auto dictionary = zrdcthrd(api_, book.files[FileKey::dictionary], DictionaryPart::tables);
    if (!dictionary) return -1;
    if (!dictionary->stop_set) return fail(api_, Error::index_damaged, prepare_site);
    stop_set_ = std::move(*dictionary->stop_set);

    // One write must be one batch, since a later batch would replace the entries of an earlier one.
    ZRISB::Settings settings{
        .form = tree_->key_form(), .size = ZRISB::unlimited, .program = "zrysinit"};
    if (zrdebug) settings.dump_path = book.files[FileKey::tree] + ".wds";
    batch_.emplace(api_, settings, [this](SortedBatch batch) { return tree_->zrybtupd(batch); });
    machine_ = ZRIVM::zrivmini(
        api_, stop_set_, {info.flags, info.range, book.flags.has(BookFlag::accents)}, *batch_);
    return machine_ ? 0 : -1;
  }

  int follow_up(RecordId id, const ZRCREC* new_record, ZRCATH&, ZRBOOK& book,
                Flags<FollowUp> steps) override {
    // `machine_` is set as the last step of `zrysinit`, so it also tells that the batch exists.
    return machine_ ? zrcdyx(id, new_record, book, steps)
                    : fail(api_, Error::no_access, prepare_site);
  }

  void borrow_definitions(ZRBOOK& book) override {
    if (machine_) machine_->definitions = zrdtdfrz(book);
  }

  int close(ZRBOOK& book) override {
    // The exchange leaves null behind, so one borrowing is given back once, even if `close` is
    // called again.
    if (machine_ && std::exchange(machine_->definitions, nullptr)) zrdtdthw(book);
    return tree_->zryibcls();
  }

 private:
  // A change can take two calls: `existed | begin_batch` opens the batch and queues the old words,
  // then `queue_words | end_batch` adds the new ones and commits. The first call must come while
  // the catalog still holds the old record, since the words are taken from there.
  int zrcdyx(RecordId id, const ZRCREC* new_record, ZRBOOK& book, Flags<FollowUp> steps) {
    RecordRef old{id};
    const bool existed = steps.has(FollowUp::existed);
    if (existed && zrcvsw(*book.catalog).get(old, Move::try_lock) != 0)
      return follow_up_catalog_failed;
    // Begun only after the catalog has been read, so that a failure there leaves no batch open.
    if (steps.has(FollowUp::begin_batch) && batch_->zrisbi() != 0) return -1;

    // A call that only ends the batch follows a failed write: the old words must stay.
    const bool has_words = steps.has_any(FollowUp::existed | FollowUp::queue_words) &&
                           !old.status.has_any(RecordStatus::removed | RecordStatus::container);
    int result = has_words ? queue_record(id, new_record, book, existed) : 0;
    if (result == 0 && has_words && steps.has(FollowUp::end_batch)) result = batch_->zrisbc();
    // Reached with an error as well, so that a failed write does not leave its batch open for the
    // next one.
    if (result != 0 || steps.has(FollowUp::end_batch)) batch_->zrisbe();
    return result;
  }

  /// Queues the words of the stored record: for removal when it is about to change.
  int queue_record(RecordId id, const ZRCREC* new_record, ZRBOOK& book, bool removing) {
    ZRCREC stored{id};
    if (zrcifmt(book.catalog, stored) != 0) return follow_up_catalog_failed;
    // Old position 5 is queued as 0x40000005, which keeps it apart from a new position 5 in the
    // same batch.
    const std::int32_t base = removing ? ZRYHANDLE::removal_base : 0;
    const bool reads_text =
        stored.header && (!removing || changes_document(*stored.header, new_record));
    // A failure can come in the middle of the text, so the machine has to drop the document it has
    // begun.
    if (reads_text && queue_text(stored, book, base) != 0) {
      machine_->abandon_document();
      return -1;
    }
    return machine_->zrivcati(stored, base);
  }

  int queue_text(const ZRCREC& record, const ZRBOOK& book, std::int32_t base) {
    std::string path;
    if (zrufma(api_, record.header->name, book.handle, path) <= 0) return -1;
    Stream text;
    if (api_->state.find<FilterChains>()->open(api_, path, record.header->filters,
                                               {.purpose = ChainPurpose::indexing}, text) != 0) {
      // A document that has vanished must not keep its record from being changed.
      const bool gone = zregerr(api_) == Error::not_found || zregerr(api_) == Error::wrong_kind;
      return gone ? zrecall(api_) : -1;
    }
    // The stream is asked too, since a read error may look like the end of the text.
    return machine_->zrivtxti(*text, record, base) != 0 || text->failed() ? -1 : 0;
  }

  ZRAPIH* api_;
  std::unique_ptr<ZRYHANDLE> tree_;
  // Only when the tree is open for updates.
  ZRSTOPSET stop_set_;
  // Members are destroyed in reverse order: the machine goes before the batch it writes to, and
  // the batch before the tree its callback uses.
  std::optional<ZRISB> batch_;
  std::unique_ptr<ZRIVM> machine_;
};

/// Opens a collection's tree.
int zrbyopen(ZRBOOK& book, OpenFlags flags) {
  auto file = zryiobop(book.api, book.files[FileKey::tree], flags);
  if (!file) return -1;
  ZRCATSTATE& catalog = *book.catalog;
  // The catalog takes over the page size of the file when it has none yet. A book opened for
  // reading keeps it in memory; one opened for writing has it set by `zrcvset`.
  if (catalog.info.tree_node_size == 0) {
    const std::int32_t page_size = file->header().page_size;
    if (!book.mode.has(BookMode::write)) {
      catalog.info.tree_node_size = static_cast<std::uint16_t>(page_size);
    } else if (zrcvset(catalog, Item::ZRBYNDSZ, page_size) != 0) {
      return -1;
    }
  }
  auto tree = std::make_unique<CollectionTree>(book.api, std::move(file));
  if (flags.has(Open::write) && tree->zrysinit(book) != 0) return -1;
  // Set last, so a failed opening leaves `book.tree` as it was.
  book.tree = std::move(tree);
  return 0;
}

class Vocabulary final : public VocabularyLayer {
 public:
  int open_tree(ZRBOOK& book, OpenFlags flags) override { return zrbyopen(book, flags); }
  int load_definitions(ZRBOOK& book) override { return zrdtdlod(book); }
};

}  // namespace

std::unique_ptr<VocabularyLayer> make_vocabulary_layer() { return std::make_unique<Vocabulary>(); }

}  // namespace orvex
