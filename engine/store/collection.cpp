/*
 * Opens collections behind pinned handle records and takes them down again, whether they have
 * files of their own, are sets of such, or live on a server. An open allocates the record, turns
 * the mode and access letters into flags and then fills the record from local files or a server's
 * answer; a failed open goes through `abandon`, which undoes what was reached. A set and its
 * members share one catalog object, so each member's catalog is closed before the next is opened,
 * and reading a set later means opening the wanted member's catalog by index. Closing works from
 * the outside in: connection or catalog, then members, then the tree and the record itself.
 */
#include "engine/store/collection.h"

#include <algorithm>
#include <bit>

#include "engine/base/file_attributes.h"
#include "engine/store/catalog/cursor.h"
#include "engine/store/remote/connections.h"

namespace orvex {
namespace {

constexpr Site close_site{16};
constexpr Site open_site{34};

constexpr std::size_t most_letters = 5;
constexpr int least_hash_bits = 2;
// Older servers count a smaller document header.
constexpr std::size_t header_growth = 224;

bool has_letter(std::string_view letters, char letter) {
  return letters.find(letter) != std::string_view::npos;
}

// Order matters. `r` and `w` assign the mode afresh, so "wl" ends as read, write and update, while
// "lw" loses the update bit. The access letters come second and so can correct what the mode
// chose: mode "w" with access "p" writes the catalog but leaves the tree alone. The letters `a`,
// `d` and `e` are ignored here and looked up later, where they apply.
void apply_letters(ZRBOOK& book, std::string_view mode, std::string_view access) {
  for (const char letter : mode) {
    if (letter == 'r') book.mode = BookMode::read;
    if (letter == 'w') book.mode = BookMode::read | BookMode::write;
    if (letter == 'w') book.access = BookAccess::maintain_tree;
    if (letter == 'l') book.mode.set(BookMode::update);
    if (letter == 'n') book.flags.set(BookFlag::plain_names);
  }
  for (const char letter : access) {
    if (letter == 'p') book.access.clear(BookAccess::maintain_tree);
    if (letter == 'r' || letter == 'w') book.access.set(BookAccess::check_reading);
    if (letter == 'w') book.access.set(BookAccess::check_writing | BookAccess::maintain_tree);
  }
}

// The record comes back pinned; null when the handle table is full.
ZRBOOK* new_book(ZRAPIH* api, const ZRBOOK* set) {
  // The raw pointer is taken first because `owned` is moved into the handle table. A member is
  // entered under its set's handle, which is how `zrbbclos` finds it again, and takes the set's
  // catalog object instead of a new one.
  auto owned = std::make_unique<ZRBOOK>(api);
  ZRBOOK* book = owned.get();
  book->catalog = set ? set->catalog : std::make_shared<ZRCATSTATE>(api);
  return zrppallp(api, std::move(owned), set ? set->handle : ZRBHANDLE::none) == 0 ? book : nullptr;
}

// The files are passed separately from the record because a set opens its members' catalogs under
// its own mode.
int open_catalog(const ZRBOOK& book, const CollectionFiles& files) {
  OpenFlags flags = Open::read;
  flags.set(Open::write, book.mode.has(BookMode::write));
  flags.set(Open::lock_reads, !book.mode.has(BookMode::update));
  return zrcvopen(*book.catalog, files[FileKey::catalog], files[FileKey::catalog_index], flags);
}

// The file's size; -1 when it is missing or lacks the access.
std::int64_t checked_size(const ZRBOOK& book, FileKey key, AttributeMask access, Error if_missing) {
  ZRFATTR file;
  const int result = zrufgatr(book.api, book.files[key], no_slot, access | Attribute::size, file);
  // A file that was found but lacks a requested attribute yields `no_access`; `if_missing` is used
  // only for a result of -1. A size of 0 is a success, so callers test for less than 0.
  if (result == 0 && file.flags.has(access)) return file.size;
  return fail(book.api, result == -1 ? if_missing : Error::no_access, open_site);
}

bool tree_is_written(const ZRBOOK& book) {
  return book.access.has(BookAccess::check_writing) || book.mode.has(BookMode::write);
}

// Runs before the catalog is opened, and only when some access bit is set. An empty postings file
// is accepted but does not make the collection searchable, as it takes more than one byte; an
// empty dictionary is an error. With a maintained tree the collection is searchable whatever the
// postings hold.
int check_index_files(ZRBOOK& book) {
  if (book.access.has(BookAccess::maintain_tree)) {
    AttributeMask access = Attribute::readable;
    access.set(Attribute::writable, tree_is_written(book));
    if (checked_size(book, FileKey::tree, access, Error::no_access) < 0) return -1;
    book.flags.set(BookFlag::searchable);
  }
  AttributeMask access = Attribute::readable;
  access.set(Attribute::writable | Attribute::parent_writable,
             book.access.has(BookAccess::check_writing));
  const std::int64_t postings = checked_size(book, FileKey::postings, access, Error::not_found);
  if (postings < 0) return -1;
  const std::int64_t dictionary = checked_size(book, FileKey::dictionary, access, Error::not_found);
  if (dictionary < 0) return -1;
  if (dictionary == 0) return fail(book.api, Error::index_damaged, open_site);
  if (postings > 1) book.flags.set(BookFlag::searchable);
  return 0;
}

int open_tree(ZRBOOK& book) {
  auto* vocabulary = book.api->state.find<VocabularyLayer>();
  if (!vocabulary) return fail(book.api, Error::not_available, open_site);
  return vocabulary->open_tree(book, tree_is_written(book) ? Open::read | Open::write : Open::read);
}

int open_files(ZRBOOK& book, const ZRCFG& configuration) {
  book.files = zrbfnset(configuration);
  for (const FileKey key : {FileKey::catalog, FileKey::dictionary, FileKey::postings}) {
    if (book.files[key].empty()) return fail(book.api, Error::unknown_name, open_site);
  }
  const std::string* options = configuration.find("OPT");
  book.flags.set(BookFlag::has_dictionary);
  book.flags.set(BookFlag::has_tree, !book.files[FileKey::tree].empty());
  book.flags.set(BookFlag::accents, options && has_letter(*options, 'a'));
  // Has to come before the checks: a configuration that names no tree is valid, and with the bit
  // still set `check_index_files` would ask for that file and fail.
  if (!book.flags.has(BookFlag::has_tree)) book.access.clear(BookAccess::maintain_tree);
  if (!book.access.empty() && check_index_files(book) != 0) return -1;

  // Without a mode no catalog is opened, so the flags that come from its information stay unset.
  if (!book.mode.empty()) {
    if (open_catalog(book, book.files) != 0) return -1;
    book.flags.set(BookFlag::has_documents, book.info().flags.has(CatalogFlag::has_documents));
    book.flags.set(BookFlag::long_records, book.info().flags.has(CatalogFlag::long_records));
  }
  book.flags.set(BookFlag::open);
  return book.access.has(BookAccess::maintain_tree) ? open_tree(book) : 0;
}

// A set is searchable only if all its members are, but has documents or long records as soon as
// one member does. `member.info()` is the shared catalog's information, so this must run before
// the next member is opened.
void count_member(ZRBOOK& set, const ZRBOOK& member) {
  if (!member.flags.has(BookFlag::searchable)) set.flags.clear(BookFlag::searchable);
  set.flags.set(member.flags & (BookFlag::has_documents | BookFlag::long_records));
  set.lowest_format = std::min(set.lowest_format, member.info().format);
  set.catalog_buffer_size =
      std::max(set.catalog_buffer_size, zrcspfix(member, CursorFlag::read_only));
  ++set.member_count;
}

// `name` becomes the path of the member's configuration once that is found.
int open_member(ZRBOOK& set, std::string& name) {
  ZRAPIH* api = set.api;
  ZRCFGLOC location;
  if (zrfgsl(api, name, location) != 0) return -1;
  name = location.path;
  ZRCFG configuration;
  if (zrfgrd(api, location, configuration) != 0) return -1;
  if (configuration.describes_set()) return fail(api, Error::not_for_sets, open_site);

  ZRBOOK* member = new_book(api, &set);
  if (!member) return -1;
  member->location = location;
  // The count rises only after a member has opened, so indexes run from 1 without gaps.
  member->member_index = set.member_count + 1;
  member->mode = set.mode;
  member->access = set.access;
  member->flags = set.flags & BookFlag::plain_names;
  // The shared catalog is closed at once to be free for the next member.
  const bool opened = open_files(*member, configuration) == 0 && zrcvclse(*set.catalog) == 0;
  if (opened) count_member(set, *member);
  // Unpinned on failure too. The record then stays under the set's handle until `abandon` frees
  // it.
  zrppptoh(api, member);
  return opened ? 0 : -1;
}

int open_set(ZRBOOK& set, std::string name, Stream members, std::string& failed_member) {
  if (set.access.has(BookAccess::check_writing) ||
      set.mode.has_any(BookMode::write | BookMode::update)) {
    return fail(set.api, Error::not_for_sets, open_site);
  }
  // Searchable is assumed here and taken back by `count_member` at the first member that is not.
  set.flags.set(BookFlag::open | BookFlag::searchable | BookFlag::set);
  set.lowest_format = broken_catalog_format;
  // The first name comes from the caller; `zrufgrmc` supplies the others and returns 0 after the
  // last.
  for (int more = 1; more != 0; more = zrufgrmc(set.api, set.location, name, members)) {
    if (more < 0) return -1;
    if (open_member(set, name) == 0) continue;
    failed_member = name;
    return -1;
  }
  // The mask must lie above the highest member index.
  set.hash_bits = std::max<int>(least_hash_bits, std::bit_width(set.member_count + 1U));
  // Two members give bit_width(3) = 2 bits and mask 3, so record 5 of member 2 is numbered (5 <<
  // 2) | 2 = 22. Seven members give bit_width(8) = 4 bits and mask 15.
  set.member_mask = (1U << set.hash_bits) - 1;
  return 0;
}

// A plain collection is of use without definitions that it cannot read; a set is not.
int load_definitions(ZRBOOK& book) {
  auto* vocabulary = book.api->state.find<VocabularyLayer>();
  if (!vocabulary || book.mode.empty()) return 0;
  if (vocabulary->load_definitions(book) != 0) {
    // A set still opens when the error is `document_unreadable`; any other error fails it. A plain
    // collection opens in either case, without lending definitions to its tree.
    return book.is_set() && zregerr(book.api) != Error::document_unreadable ? -1 : 0;
  }
  if (book.tree) book.tree->borrow_definitions(book);
  return 0;
}

int open_local(ZRBOOK& book, ZRCFGLOC& location, std::string_view mode) {
  ZRCFG configuration;
  Stream members;
  if (zrufgbrd(book.api, location, configuration, members) != 0) return -1;
  if (const std::string* first_member = configuration.find("COL1")) {
    std::string failed_member;
    if (open_set(book, *first_member, std::move(members), failed_member) != 0) {
      if (has_letter(mode, 'e') && !failed_member.empty()) location.path = failed_member;
      return -1;
    }
  } else if (open_files(book, configuration) != 0) {
    return -1;
  }
  if (load_definitions(book) != 0) return -1;
  // A set is left with no catalog open; `zrccopnf` opens a member's when it is needed.
  return book.is_set() || has_letter(mode, 'd') ? zrcvclse(*book.catalog) : 0;
}

// The values are read in the order the server sends them, so format and arguments must change
// together. The server's flags replace the whole of `book.flags`, which is why `open_remote` sets
// the remote flag only afterwards.
int receive_description(ZRBOOK& book) {
  ZRCATINFO& info = book.catalog->info;
  std::uint16_t buffer_size = 0;
  std::uint16_t record_data = 0;
  if (zrnscanf(book.api, book.connection, "2222222222211b", book.server_handle, info.slot_size,
               info.slots_per_record, book.flags, info.tree_node_size, buffer_size, record_data,
               info.first_field_position, info.range, info.field_gap, info.most_fields, info.format,
               book.lowest_format, ByteSpan(info.word_characters)) != 0) {
    return -1;
  }
  info.most_record_data = record_data;
  // A size of 0 stays 0. From an older server, 1000 becomes 1224.
  const bool counts_less = buffer_size != 0 && book.connection->version < definitions_protocol;
  book.catalog_buffer_size = buffer_size + (counts_less ? header_growth : 0);
  return 0;
}

// The exchange has a fixed order: request, the path as the server gives it, status, description.
// The path overwrites the caller's, and the record's location is copied again at the end to match.
int open_remote(ZRBOOK& book, ZRCFGLOC& location, std::string_view mode, std::string_view access) {
  ZRAPIH* api = book.api;
  book.connection = zrnconn(api, location.node, location.transport);
  if (!book.connection ||
      zrnprntf(api, book.connection, "2sssss", Request::open_collection, location.path,
               location.directory, location.prefix, mode, access) != 0 ||
      zrnscanf(api, book.connection, "s", location.path) != 0 ||
      receive_status(api, book.connection) < 0 || receive_description(book) != 0) {
    return -1;
  }
  book.flags.set(BookFlag::remote);
  if (!book.flags.has(BookFlag::has_tree)) book.access.clear(BookAccess::maintain_tree);
  book.location = location;
  return 0;
}

bool search_lets_go(const ZRBOOK& book) {
  auto* search = book.api->state.find<SearchLayer>();
  if (!search || search->forget_collection(book.api, book.handle) == 0) return true;
  // A search layer that does not have this collection open, or is not available, holds nothing
  // back, so these errors count as success. They remain set, which `zrbhcl` makes up for.
  return zregerr(book.api) == Error::not_open || zregerr(book.api) == Error::not_available;
}

// Closes the tree and frees a pinned record.
int zrbbfree(ZRBOOK* book) {
  FirstFailure steps(book->api);
  // The tree goes first because its close still needs the record.
  if (book->tree) steps.check(book->tree->close(*book) == 0);
  steps.check(zrppfrep(book->api, book, Force::yes) == 0);
  return steps.result();
}

// Closes and frees the members of a set.
int zrbbclos(const ZRBOOK& set) {
  FirstFailure steps(set.api);
  // The walk starts at the set's own handle and moves through the records entered under it. A
  // member that fails does not stop the others from being closed; the first failure is what is
  // returned.
  for (ZRBHANDLE handle = set.handle; zrppnxth(set.api, set.handle, handle) == 0;) {
    Pinned<ZRBOOK> member(set.api, handle, close_site);
    steps.check(member && search_lets_go(*member));
    if (member) steps.check(zrbbfree(member.release()) == 0);
  }
  return steps.result();
}

void abandon(ZRBOOK* book, std::string_view mode) {
  // The caller must see why the open failed, not what the clean-up ran into.
  const ErrorKeeper keeper(book->api);
  // Tests the connection and not `is_remote()`, since an open that failed early has not set that
  // flag yet.
  if (book->connection) {
    Release release = has_letter(mode, 'a') ? Release::keep : Release::close_if_transient;
    // After a network error the connection is closed even if the letter `a` asked to keep it.
    if (zregerr(book->api) == Error::network) release = Release::close;
    zrnucon(book->api, book->connection, release);
  }
  zrbbclos(*book);
  zrcvclse(*book->catalog);
  zrbbfree(book);
}

}  // namespace

ZRBHANDLE zrbhop(ZRAPIH* api, ZRCFGLOC& location, std::string_view mode, std::string_view access) {
  if (mode.size() > most_letters || access.size() > most_letters ||
      (has_letter(mode, 'l') && has_letter(mode, 'd'))) {
    zreserr(api, Error::bad_argument, open_site);
    return ZRBHANDLE::none;
  }
  ZRBOOK* book = new_book(api, nullptr);
  if (!book) return ZRBHANDLE::none;
  book->location = location;
  apply_letters(*book, mode, access);
  const int result = location.is_remote() ? open_remote(*book, location, mode, access)
                                          : open_local(*book, location, mode);
  if (result != 0) {
    abandon(book, mode);
    return ZRBHANDLE::none;
  }
  zrppptoh(api, book);
  return book->handle;
}

int zrbhcl(ZRAPIH* api, ZRBHANDLE collection) {
  const ZRERR before = *api;
  Pinned<ZRBOOK> book(api, collection, close_site);
  if (!book) return -1;
  // A member is closed only along with its set.
  if (book->member_index != 0) return fail(api, Error::bad_argument, close_site);
  if (book->in_use != 0) return fail(api, Error::in_use, close_site);

  FirstFailure steps(api);
  if (book->is_remote()) {
    const int status =
        ask_server(api, book->connection, "22", Request::close_collection, book->server_handle);
    // The server still has the collection in use, so the record and connection stay as they are
    // and the close can be tried again.
    if (status < 0 && zregerr(api) == Error::in_use) return -1;
    steps.check(status >= 0);
    const Release release = status < 0 ? Release::keep : Release::close_if_transient;
    steps.check(zrnucon(api, book->connection, release) == 0);
  } else {
    steps.check(zrcvclse(*book->catalog) == 0);
    if (book->member_count == 0 && !search_lets_go(*book)) return -1;
    steps.check(zrbbclos(*book) == 0);
  }
  steps.check(zrbbfree(book.release()) == 0);
  // A close that succeeds puts back the error state from before it, as steps such as
  // `search_lets_go` may set an error and still succeed.
  if (!steps.failed()) zressav(api, before);
  return steps.result();
}

int zrbfnval(const ZRBOOK& book, FileKey key, std::string& path) {
  path = book.files[key];
  return path.empty() ? -1 : 0;
}

const CollectionFiles* member_files(const ZRBOOK& set, int member) {
  HandleRecord* record = nullptr;
  if (zrppseqp(set.api, member, set.handle, record) != 0) return nullptr;
  // The record is unpinned but lives until the set is closed, so the returned pointer must not be
  // kept beyond that.
  zrppptoh(set.api, record);
  return &static_cast<ZRBOOK*>(record)->files;
}

int zrccopnf(ZRBOOK& book, int member) {
  if (book.member_count == 0) return open_catalog(book, book.files);
  const CollectionFiles* files = member_files(book, member);
  if (!files) return -1;
  // Noted before the attempt, so it names this member even if its catalog fails to open.
  book.open_member = member;
  return open_catalog(book, *files);
}

int zrmreopn(ZRBOOK& book, int member) {
  return zrcvclse(*book.catalog) == 0 ? zrccopnf(book, member) : -1;
}

}  // namespace orvex
