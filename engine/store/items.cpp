/*
 * Reads and changes single properties of an open collection, each picked by an `Item`. A request
 * for a number tries the cheapest source first: what the book knows for every kind of collection,
 * then what it remembers of its catalog, and only then the server or the catalog itself. Sets drop
 * out after the first step, because the later ones concern a single catalog. Changes skip the
 * remembered values and go straight to the server or the catalog. The last two functions bring the
 * catalog's files to disk.
 */
#include "engine/store/items.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "engine/store/collection.h"
#include "engine/store/occurrence.h"
#include "engine/store/remote/packets.h"

namespace orvex {
namespace {

constexpr Site set_site{37};
constexpr Site get_site{39};

// The other catalog flags have items of their own.
constexpr std::int32_t reported_flags = 0xF4;
// Serves both as an upper limit and, having its low 16 bits all set, as a mask.
constexpr std::int32_t largest_word = std::numeric_limits<std::uint16_t>::max();

using Answer = std::optional<std::int32_t>;

// Gives the flag's own bit, not 1: a flag of value 16 answers 16 when set. Callers may only test
// the result against zero.
std::int32_t flag_of(const ZRBOOK& book, BookFlag flag) { return (book.flags & flag).word(); }

// An empty answer is no error; it means that the next source has to be asked.
Answer item_of_any_kind(const ZRBOOK& book, Item item) {
  switch (item) {
    case Item::searchable:
      return flag_of(book, BookFlag::searchable);
    case Item::remote:
      return flag_of(book, BookFlag::remote);
    case Item::writable:
      return (book.mode & BookMode::write).word();
    case Item::field_gap:
      return book.info().field_gap;
    case Item::ZRCVRRNG:
      return book.info().range;
    case Item::first_field_position:
      return book.info().first_field_position;
    case Item::member_count:
      return book.is_remote() ? Answer() : book.member_count;
    case Item::has_documents:
      // The flag settles the matter only when it is set. For a plain collection a clear flag
      // leaves the question open, and it goes on to the server or the catalog; for a set it means
      // 0.
      if (book.flags.has(BookFlag::has_documents)) return 1;
      return book.is_set() ? Answer(0) : Answer();
    case Item::ZRCCATFMT:
      return book.is_set() ? book.lowest_format : book.info().format;
    default:
      return std::nullopt;
  }
}

Answer remembered_item(const ZRBOOK& book, Item item) {
  const ZRCATINFO& info = book.info();
  switch (item) {
    case Item::has_tree:
      return flag_of(book, BookFlag::has_tree);
    case Item::ZRBAOPT:
      return flag_of(book, BookFlag::accents);
    case Item::ZRBYNDSZ:
      return info.tree_node_size;
    case Item::slots_per_record:
      return info.slots_per_record;
    case Item::slot_size:
      return info.slot_size;
    case Item::most_record_data:
      // Limited before the conversion: 70000 is told as 65535, while 4000 stays as it is.
      return static_cast<std::int32_t>(std::min<std::size_t>(info.most_record_data, largest_word));
    case Item::ZRCMAXFLDS:
      return info.most_fields;
    case Item::capture_word_d:
    case Item::capture_word_e:
    case Item::capture_word_f:
      // The three capture items must keep consecutive values in `Item`, since their distance from
      // the first one is the index: 0, 1 or 2.
      return info.capture_words[static_cast<int>(item) - static_cast<int>(Item::capture_word_d)];
    default:
      return std::nullopt;
  }
}

int ask_for_item(const ZRBOOK& book, Item item, std::int32_t& value) {
  ZRAPIH* api = book.api;
  // Checked before anything is sent, so an older server never receives an item it does not know.
  if (item == Item::long_records && book.connection->version < definitions_protocol) {
    return fail(api, Error::server_too_old, get_site);
  }
  if (ask_server(api, book.connection, "22i", Request::get_item, book.server_handle, item) < 0 ||
      zrnscanf(api, book.connection, "4", value) != 0) {
    return -1;
  }
  // These two are 16-bit quantities, and whatever the upper half of the four-byte answer holds is
  // cut off: -1 becomes 65535.
  if (item == Item::ZRCFLAGS || item == Item::count_word) value &= largest_word;
  return 0;
}

// Text and map items have overloads of their own, and the zero item is no item. Both the getter
// and the setter for numbers turn these away before they look up the collection.
bool is_number(Item item) {
  return item != Item{} && item != Item::word_characters && item != Item::node &&
         item != Item::document_directory;
}

// Only the index job that has set the mark may clear it.
int check_no_job_runs(ZRCATSTATE& catalog) {
  std::int32_t held = 0;
  if (zrcvstat(catalog, Item::index_lock, held) != 0) return -1;
  return held ? fail(catalog.api, Error::update_unfinished, set_site) : 0;
}

}  // namespace

int zrbhgi(ZRAPIH* api, ZRBHANDLE collection, Item item, std::int32_t& value) {
  if (!is_number(item)) return fail(api, Error::bad_argument, get_site);
  const Pinned<ZRBOOK> book(api, collection, get_site);
  if (!book) return -1;
  Answer known = item_of_any_kind(*book, item);
  if (!known && book->is_set()) return fail(api, Error::not_for_sets, get_site);
  if (!known) known = remembered_item(*book, item);
  if (known) {
    value = *known;
    return 0;
  }
  if (book->is_remote()) return ask_for_item(*book, item, value);
  if (zrcvstat(*book->catalog, item, value) != 0) return -1;
  // Hides the flags that are asked for as separate items: stored flags of 0x0D are reported as
  // 0x04.
  if (item == Item::ZRCFLAGS) value &= reported_flags;
  return 0;
}

int highest_named_document(ZRAPIH* api, ZRBHANDLE collection, std::int32_t& highest,
                           ZRBHANDLE set) {
  const Pinned<ZRBOOK> book(api, collection, get_site);
  if (!book) return -1;
  if (set != ZRBHANDLE::none) {
    const Pinned<ZRBOOK> members(api, set, get_site);
    if (!members) return -1;
    const int member = book->member_index;
    // A set has one current member, and its catalog may be closed even when the index matches.
    // Either way the member is reopened before its catalog is asked below.
    const bool is_open = members->open_member == member && members->catalog->is_open();
    if (!is_open && zrmreopn(*members, member) != 0) return -1;
  }
  // Here numbers do not stop at the highest record, so the highest possible position is the only
  // bound that holds.
  if (book->info().flags.has(CatalogFlag::numbered_by_filters)) {
    highest = highest_position;
    return 0;
  }
  return zrbhgi(api, collection, Item::highest_record, highest);
}

int zrbhgi(ZRAPIH* api, ZRBHANDLE collection, Item item, std::string& text) {
  const Pinned<ZRBOOK> book(api, collection, get_site);
  if (!book) return -1;
  if (book->is_set()) return fail(api, Error::not_for_sets, get_site);
  if (item == Item::node) {
    text = book->location.node;
    return 0;
  }
  if (item != Item::document_directory) return fail(api, Error::bad_argument, get_site);
  return zrbfnval(*book, FileKey::documents, text) == 0 ? 0
                                                        : fail(api, Error::unsupported, get_site);
}

int zrbhgi(ZRAPIH* api, ZRBHANDLE collection, Item item, ByteMap& map) {
  if (item != Item::word_characters) return fail(api, Error::bad_argument, get_site);
  const Pinned<ZRBOOK> book(api, collection, get_site);
  if (!book) return -1;
  for (std::size_t byte = 0; byte < map.size(); ++byte) {
    // The bits are stored highest first, eight characters to a byte. For 'A', 65, that is byte 8
    // shifted right by 6; the mask leaves 0 or 1.
    map[byte] = book->info().word_characters[byte / 8] >> (7 - byte % 8) & 1;
  }
  return 0;
}

int zrbhsi(ZRAPIH* api, ZRBHANDLE collection, Item item, std::int32_t value) {
  if (!is_number(item) || item == Item::has_documents) {
    return fail(api, Error::bad_argument, set_site);
  }
  const Pinned<ZRBOOK> book(api, collection, set_site);
  if (!book) return -1;
  if (book->is_set()) return fail(api, Error::not_for_sets, set_site);
  // Stands ahead of the remote branch, so a collection with a tree keeps its shared mode wherever
  // it lies.
  if (item == Item::shared_mode && value == 0 && book->flags.has(BookFlag::has_tree)) {
    return fail(api, Error::bad_argument, set_site);
  }
  if (book->is_remote()) {
    // A successful request may give a positive number, which is flattened to 0; negative results
    // pass through.
    return std::min(0, ask_server(api, book->connection, "22i4", Request::set_item,
                                  book->server_handle, item, value));
  }
  // Setting the mark is free, but clearing it is refused while the index lock is held. This
  // applies to local catalogs; for remote ones the request has already gone to the server.
  if (item == Item::job_unfinished && value == 0 && check_no_job_runs(*book->catalog) != 0)
    return -1;
  return zrcvset(*book->catalog, item, value);
}

int zrbhsi(ZRAPIH* api, ZRBHANDLE collection, Item item, const ByteMap& map) {
  if (item != Item::word_characters) return fail(api, Error::bad_argument, set_site);
  const Pinned<ZRBOOK> book(api, collection, set_site);
  if (!book) return -1;
  if (book->is_set()) return fail(api, Error::not_for_sets, set_site);
  if (book->is_remote()) return fail(api, Error::unsupported, set_site);
  return zrcvset(*book->catalog, map);
}

void start_catalog_writeback(ZRAPIH* api, ZRBHANDLE collection) {
  // Declared first and so destroyed last, it also covers errors raised while the book is looked
  // up. The caller learns nothing of a failure, and `sync_catalog` is the call that reports one.
  const ErrorKeeper keeper(api);
  const Pinned<ZRBOOK> book(api, collection, set_site);
  if (!book || !book->catalog->is_open()) return;
  book->catalog->data.start_writeback();
  zrcvsw(*book->catalog).start_writeback();
}

int sync_catalog(ZRAPIH* api, ZRBHANDLE collection) {
  const Pinned<ZRBOOK> book(api, collection, set_site);
  if (!book) return -1;
  if (!book->catalog->is_open()) return fail(api, Error::not_open, set_site);
  // The second file is synced only once the data has been, so a failure on the data returns -1
  // with the other left alone.
  return book->catalog->data.sync() ? zrcvsw(*book->catalog).sync() : -1;
}

}  // namespace orvex
