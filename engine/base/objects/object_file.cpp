/*
 * Numbered objects are created, found, opened and deleted here by way of their directory entries.
 * Names are kept apart, in a name list per type that is itself an object, read and rewritten
 * through `OpenObject`. Creating, deleting and searching hold a `Turn` throughout, so that the
 * steps inside them see one state of the file. Helpers return -1 both for absence and for failure,
 * and callers tell them apart by `not_found` in the error state. Open objects sit in the file's
 * slots and are closed before the file.
 */
#include "engine/base/objects/object_file.h"

#include <algorithm>

#include "engine/base/dates.h"
#include "engine/base/pool.h"

namespace orvex {
namespace {

using Entry = BlockFile::Entry;

constexpr Site open_site{682};
constexpr Site attributes_site{683};
constexpr Site create_site{684};
constexpr Site delete_site{685};
constexpr Site search_site{688};
constexpr Site close_slot_site{690};
constexpr Site next_site{835};
constexpr Site name_site{836};
constexpr Site open_slot_site{837};

bool is_of(const Entry& entry, ObjectType type) { return ObjectType{entry.type} == type; }

// The first object from `start` on whose entry passes the test, or -1.
template <typename Test>
int find_entry(BlockFile& blocks, int start, Direction direction, Test test) {
  // The direction's number is the step. A start outside the directory ends in `not_found` without
  // a read.
  for (int n = start; n >= 0 && n < blocks.entry_count(); n += static_cast<int>(direction)) {
    const auto entry = blocks.entry(n);
    // The error of the failed read stays, so callers do not take it for `not_found`.
    if (!entry) return -1;
    if (test(*entry)) return n;
  }
  return fail(blocks.api(), Error::not_found, next_site);
}

int first_of_type(BlockFile& blocks, ObjectType type) {
  return find_entry(blocks, 0, Direction::forward,
                    [type](const Entry& it) { return is_of(it, type); });
}

// The first free entry from `start` on, in a new index block if need be.
int free_entry(BlockFile& blocks, int start) {
  const int found =
      find_entry(blocks, start, Direction::forward, [](auto& it) { return it.type == 0; });
  // Only a full directory calls for a new block; a read error must not make the file grow.
  if (found >= 0 || zregerr(blocks.api()) != Error::not_found) return found;
  // The old count is the number of the first new entry: 63 after a single index block.
  const int first_new = blocks.entry_count();
  if (!blocks.add_index_block()) return -1;
  // At the cap of 65535 entries the count no longer grows, and there is no number to give out.
  return first_new < blocks.entry_count() ? first_new
                                          : fail(blocks.api(), Error::busy, create_site);
}

// A type's name list is its first object. A record is
//
//   object   2 bytes    0xFFFF: the record is free
//   name     82 bytes   at most 80 characters, then zeros
class NameList {
 public:
  static constexpr std::size_t record_size = 84;
  static constexpr std::size_t longest_name = 80;

  // The default is a free record, so replacing an object's record with `{}` takes its name away.
  struct Record {
    std::uint16_t object = ZRMFFILE::deleted_object;
    std::string name{};
  };

  /// Nothing, with `not_found`, for a type that has no name list.
  static std::optional<NameList> read(BlockFile& blocks, ObjectType type) {
    const int number = first_of_type(blocks, type);
    const auto entry = number < 0 ? std::nullopt : blocks.entry(number);
    if (!entry) return std::nullopt;
    // The first object of a type without names is an ordinary one, and its data must not be read
    // as records.
    if (!entry->is_name_list() || entry->record_size != record_size) {
      zreserr(blocks.api(), Error::not_found, search_site);
      return std::nullopt;
    }
    const auto list = OpenObject::open(blocks, number, Open::read);
    Bytes bytes(list ? list->size() : 0);
    if (!list || !list->read(bytes)) return std::nullopt;
    NameList names(blocks, number);
    // Free records are kept in the vector as well, since `replace` derives a record's position in
    // the object from its index here.
    for (ByteReader in(bytes, blocks.order()); !in.at_end();) {
      names.records.push_back({in.u16(), std::string(in.padded_text(record_size - 2))});
    }
    return names;
  }

  /// Overwrites the record of `object`, or adds one.
  bool replace(std::uint16_t object, const Record& record) {
    const auto list = OpenObject::open(*blocks_, number_, Open::read | Open::write);
    if (!list) return false;
    Bytes bytes;
    ByteWriter out(bytes, blocks_->order());
    out.u16(record.object);
    out.padded_text(record.name, record_size - 2);
    // An absent object gives the end: with three records, 3 * 84 = 252, where a fourth is added.
    // `records` itself is not updated, so the list should be read again before another change.
    list->cursor = (find(object) - records.begin()) * record_size;
    const bool written = list->write(bytes);
    // Closed even when the write failed, and both must succeed.
    return list->close() && written;
  }

  // Given `deleted_object`, it finds the first free record.
  std::vector<Record>::const_iterator find(std::uint16_t object) const {
    return std::ranges::find(records, object, &Record::object);
  }

  std::vector<Record> records;

 private:
  NameList(BlockFile& blocks, int number) : blocks_(&blocks), number_(number) {}

  BlockFile* blocks_;
  int number_;
};

int create_anonymous(BlockFile& blocks, const Entry& entry) {
  const int number = free_entry(blocks, 0);
  if (number < 0) return -1;
  const int first = first_of_type(blocks, ObjectType{entry.type});
  // An unnamed object could land on a free entry before the name list, become the first of its
  // type and so hide the list.
  if (first >= 0 && blocks.entry(first).value_or(Entry{}).is_name_list()) {
    return fail(blocks.api(), Error::bad_argument, create_site);
  }
  return blocks.put_entry(number, entry) ? number : -1;
}

int create_named(ZRMF* file, const Entry& entry, std::string_view name) {
  BlockFile& blocks = file->blocks;
  const ObjectType type{entry.type};
  if (zrmfosch(file, name, type) >= 0) return fail(file->api(), Error::exists, create_site);
  // Anything but `not_found` means that the search itself failed, and the name may well exist.
  if (zregerr(file->api()) != Error::not_found) return -1;

  int list = first_of_type(blocks, type);
  if (list < 0) {
    // The list takes its time and link word from the object that brings it about. It has no data
    // yet and reads as an empty list.
    Entry list_entry = entry;
    list_entry.record_size = NameList::record_size;
    list_entry.link |= Entry::name_list_bit;
    list = free_entry(blocks, 0);
    if (list < 0 || !blocks.put_entry(list, list_entry)) return -1;
  }
  auto names = NameList::read(blocks, type);
  // Ends here for a type whose first object is unnamed: a type has either names for its objects or
  // none.
  if (!names) return fail(file->api(), Error::bad_argument, create_site);
  // Starting behind the list keeps the list the first object of its type, which is how it is
  // found.
  const int number = free_entry(blocks, list + 1);
  // The entry is in place before a name refers to it.
  if (number < 0 || !blocks.put_entry(number, entry)) return -1;
  const NameList::Record record{static_cast<std::uint16_t>(number), std::string(name)};
  // Reuses the first free record, or adds one at the end.
  return names->replace(ZRMFFILE::deleted_object, record) ? number : -1;
}

// A file opened without write counts as readable. One opened for write alone does not allow
// reading, even though the record file beneath it is opened for both. A mode with neither is
// refused.
bool allows(OpenFlags file, OpenFlags mode) {
  if (!file.has(Open::write)) file.set(Open::read);
  mode = mode & (Open::read | Open::write);
  return !mode.empty() && file.has(mode);
}

int close_slots(ZRMF& file) {
  FirstFailure steps(file.api());
  for (auto& slot : file.slots) {
    // The slot is emptied before the close, so no object is closed twice. A failure does not stop
    // the others from being closed.
    if (slot) steps.check(std::exchange(slot, nullptr)->close());
  }
  return steps.result();
}

}  // namespace

// For files that are dropped without `zrmfterm`; after it the slots are already empty.
ZRMF::~ZRMF() {
  const ErrorKeeper keeper(api());
  close_slots(*this);
}

std::unique_ptr<ZRMF> zrmfinit(ZRAPIH* api, const std::string& path, OpenFlags flags) {
  if (flags.has(Open::append) || !zrpigph(api)) {
    zreserr(api, flags.has(Open::append) ? Error::bad_argument : Error::not_open, open_site);
    return nullptr;
  }
  ZRFATTR old;
  const ZRERR before = *api;
  const bool existed = zrufgatr(api, path, no_slot, Attribute::size, old) == 0;
  // A file that does not exist yet is no error, so the state from before the query is put back.
  zressav(api, before);
  // Checked before the opening, so that truncation cannot wipe a file whose size shows it to be
  // something else. An empty file passes, but `survey` refuses it unless it is to be truncated.
  if (existed && old.size % ZRMFFILE::block_size != 0) {
    zreserr(api, Error::not_a_multi_object_file, open_site);
    return nullptr;
  }
  // Changing a block means reading it first, whatever the caller means to do.
  auto opened = RecordFile::open(api, path, flags | Open::read);
  if (!opened) return nullptr;
  auto file = std::make_unique<ZRMF>(std::move(opened), flags, BlockFile::Use::lasting);
  const bool is_new = !existed || flags.has_any(Open::truncate | Open::exclusive);
  // The turn refers to the file's blocks and must end before the file is handed over or destroyed,
  // hence a scope of its own.
  const auto prepare = [&] {
    const BlockFile::Turn turn(file->blocks);
    return turn && (is_new ? file->blocks.create() : file->blocks.survey());
  };
  return prepare() ? std::move(file) : nullptr;
}

std::unique_ptr<ZRMF> open_scratch_objects(RecordFile opened, OpenFlags flags) {
  // Without `lock_reads` a turn takes no lock and rereads nothing.
  auto file = std::make_unique<ZRMF>(std::move(opened), flags.without(Open::lock_reads),
                                     BlockFile::Use::scratch);
  return file->blocks.create() ? std::move(file) : nullptr;
}

int zrmfterm(std::unique_ptr<ZRMF> file) {
  if (!file) return -1;
  FirstFailure steps(file->api());
  // Objects come first, since they work on the blocks of a file that must still be open. A failure
  // among them does not keep the file from being closed.
  steps.check(close_slots(*file) == 0);
  steps.check(file->blocks.close());
  return steps.result();
}

int zrmfocrt(ZRMF* file, ObjectType type, std::uint16_t link, ObjectKind kind,
             std::size_t record_size, std::string_view name) {
  const bool has_records = kind == ObjectKind::records;
  const bool needs_records = type == ObjectType::result_index || type == ObjectType::message_index;
  // Records are never split, so one may have at most 1024 - 8 - 12 = 1004 bytes. Type 0 is refused
  // because it marks a free entry.
  if ((has_records && (record_size < 1 || record_size > BlockFile::DataBlock::most_data)) ||
      (kind == ObjectKind::text && needs_records) || type == ObjectType{} ||
      name.size() > NameList::longest_name) {
    return fail(file->api(), Error::bad_argument, create_site);
  }
  const Entry entry{.time = static_cast<std::uint32_t>(zrutime()),
                    .record_size = static_cast<std::uint16_t>(has_records ? record_size : 0),
                    .link = link,
                    .type = static_cast<std::uint8_t>(type)};
  const BlockFile::Turn turn(file->blocks);
  if (!turn) return -1;
  const int number =
      name.empty() ? create_anonymous(file->blocks, entry) : create_named(file, entry, name);
  // Looking for the name, the list or a free entry may have left `not_found` behind, although the
  // creation succeeded.
  if (number >= 0) zrecall(file->api());
  return number;
}

int zrmfodel(ZRMF* file, int object) {
  BlockFile& blocks = file->blocks;
  if (!blocks.flags().has(Open::write)) return fail(file->api(), Error::no_access, delete_site);
  const BlockFile::Turn turn(blocks);
  if (!turn) return -1;
  // Tested within the turn, which may have found more index blocks and so raised the count.
  if (object < 0 || object >= blocks.entry_count()) {
    return fail(file->api(), Error::bad_argument, delete_site);
  }
  const auto entry = blocks.entry(object);
  if (!entry) return -1;
  // An object that still has writers cannot be deleted.
  if (entry->type == 0 || entry->writers != 0)
    return fail(file->api(), Error::no_access, delete_site);

  const ZRERR before = *file->api();
  auto names = NameList::read(blocks, ObjectType{entry->type});
  // A type without a name list is fine; other errors stop the deletion before anything is changed.
  if (!names && zregerr(file->api()) != Error::not_found) return -1;
  zressav(file->api(), before);
  // The name goes first. Were the entry freed before it, the number could be given to a new object
  // while the old name still led to it.
  if (names && names->find(object) != names->records.end() && !names->replace(object, {}))
    return -1;
  // The blank entry has type 0, so `free_entry` can give the number out again.
  return OpenObject::open(blocks, object, Open::write) && blocks.put_entry(object, {}) ? 0 : -1;
}

int zrmfoatr(ZRMF* file, int object, ObjectAttributes& attributes) {
  const BlockFile::Turn turn(file->blocks);
  if (!turn) return -1;
  if (object < 0 || object >= file->blocks.entry_count()) {
    return fail(file->api(), Error::bad_argument, attributes_site);
  }
  const auto entry = file->blocks.entry(object);
  if (!entry) return -1;
  attributes = {entry->size, entry->time, entry->record_size, entry->link, ObjectType{entry->type}};
  const auto names = NameList::read(file->blocks, attributes.type);
  if (!names) {
    const Error error = zregerr(file->api());
    // An object of a type without names is a success, and the other attributes are already filled
    // in.
    return error == Error::not_found || error == Error::no_access ? zrecall(file->api()) : -1;
  }
  const auto record = names->find(object);
  // The type has a name list, but this object is not on it.
  if (record == names->records.end()) return fail(file->api(), Error::bad_argument, name_site);
  attributes.name = record->name;
  return 0;
}

int zrmfoget(ZRMF* file, int start, ObjectType type, std::uint16_t link, Direction direction) {
  const BlockFile::Turn turn(file->blocks);
  if (!turn) return -1;
  const int edge = direction == Direction::forward ? 0 : file->blocks.entry_count() - 1;
  // A given start is the object found last, so the search begins beside it: backward from 4 it
  // begins at 3. A negative start begins at the edge.
  const int first = start < 0 ? edge : start + static_cast<int>(direction);
  // Name lists are reported only by a search from the edge; one that continues from an object
  // passes over them.
  const int found = find_entry(file->blocks, first, direction, [&](const Entry& entry) {
    return is_of(entry, type) && (link == any_link || entry.link == link) &&
           (start < 0 || !entry.is_name_list());
  });
  if (found >= 0 || zregerr(file->api()) != Error::not_found) return found;
  // Tells the end of the walk apart from a read that failed.
  return fail(file->api(), Error::end_of_data, next_site);
}

int zrmfosch(ZRMF* file, std::string_view name, ObjectType type) {
  // An empty name would match every record, the free ones included.
  if (name.empty()) return fail(file->api(), Error::bad_argument, search_site);
  const BlockFile::Turn turn(file->blocks);
  const auto names = turn ? NameList::read(file->blocks, type) : std::nullopt;
  if (!names) return -1;
  for (const auto& record : names->records) {
    // A name matches by its beginning and the first record wins: "def" finds "defmsg". Free
    // records have empty names and never match.
    if (record.name.starts_with(name)) return record.object;
  }
  return fail(file->api(), Error::not_found, search_site);
}

std::int64_t zrmfomod(ZRMF* file, ObjectType type, Age which) {
  const BlockFile::Turn turn(file->blocks);
  // Signed and 64 bits wide, so that -1 can stand for no object or a failure while the 32-bit
  // times all stay positive.
  std::int64_t best = -1;
  for (int object = 0; turn && object < file->blocks.entry_count(); ++object) {
    const auto entry = file->blocks.entry(object);
    if (!entry) return -1;
    const bool better =
        best < 0 || (which == Age::latest ? entry->time > best : entry->time < best);
    if (is_of(*entry, type) && better) best = entry->time;
  }
  return best;
}

int zrmfopnd(ZRMF* file, int object, OpenFlags mode) {
  const auto slot = std::ranges::find(file->slots, nullptr, &std::unique_ptr<OpenObject>::get);
  if (slot == file->slots.end()) return fail(file->api(), Error::busy, open_slot_site);
  if (!allows(file->blocks.flags(), mode))
    return fail(file->api(), Error::no_access, open_slot_site);
  *slot = OpenObject::open(file->blocks, object, mode);
  // When the opening fails, the slot holds null and is still free.
  return *slot ? static_cast<int>(slot - file->slots.begin()) : -1;
}

int zrmfrcls(ZRMF* file, int slot) {
  if (!file->at(slot)) return fail(file->api(), Error::bad_argument, close_slot_site);
  // The slot is free afterwards even if the close fails, so the number must not be used again.
  return std::exchange(file->slots[slot], nullptr)->close() ? 0 : -1;
}

int zrmfsutp(ZRMF* file, int slot, std::uint16_t link) {
  // Without a file there is no context to report to, so this failure sets no error.
  if (!file) return -1;
  if (!file->at(slot)) return fail(file->api(), Error::bad_argument, open_slot_site);
  file->at(slot)->set_link(link);
  return 0;
}

}  // namespace orvex
