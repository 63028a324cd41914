/*
 * Opens and closes a catalog and controls the locks that processes share on its data file.
 * `open_files` reads the header first, since the later steps depend on it, then makes the index
 * driver, deals with a leftover update marker and, for an update, enters update mode. The change
 * lock is counted in `change_locks`, and each time it is taken from the file a new tenure begins,
 * within which the header need not be read again. Update mode is one long hold of the same lock.
 */
#include "engine/store/catalog/state.h"

#include <algorithm>
#include <array>

namespace orvex {
namespace {

constexpr Site header_read_site{46};
constexpr Site header_write_site{47};
constexpr Site close_site{69};
constexpr Site open_site{75};
constexpr Site update_mode_site{79};
constexpr Site marker_site{941};
constexpr Site change_lock_site{1091};

// The header up to its three lock bytes.
constexpr std::size_t least_file_size = catalog_byte::own_record_lock;

bool held_elsewhere(const ZRCATSTATE& catalog) {
  return catalog.flags.has(CatalogFlag::held_elsewhere);
}

bool has_marker(const ZRCATSTATE& catalog) {
  return !catalog.info.single_file && catalog.info.header_size > catalog_byte::update_marker;
}

bool marked_as_updating(const ZRCATSTATE& catalog) {
  std::uint8_t marker = marker_idle;
  if (has_marker(catalog)) catalog.data.read(catalog_byte::update_marker, {&marker, 1});
  return marker != marker_idle;
}

bool write_marker(const ZRCATSTATE& catalog, std::uint8_t marker) {
  return !has_marker(catalog) || catalog.data.write(catalog_byte::update_marker, {&marker, 1});
}

Offset last_header_byte(const ZRCATSTATE& catalog) { return catalog.info.header_size - 1; }

int read_header(ZRCATSTATE& catalog, bool single_file) {
  std::array<std::uint8_t, largest_catalog_header> bytes{};
  const int count = catalog.data.read(0, bytes);
  if (count < 0) return -1;
  const auto size = static_cast<std::size_t>(count);
  if (size < least_file_size)
    return fail(catalog.api, Error::catalog_inconsistent, header_read_site);
  const auto info = ZRCATINFO::decode(bytes, single_file);
  if (!info) return fail(catalog.api, Error::not_a_catalog, header_read_site);
  if (!info->is_sound() || size < info->header_size) {
    return fail(catalog.api, Error::catalog_inconsistent, header_read_site);
  }
  // Set only after every test has passed, so a failed read leaves the old header in place.
  catalog.info = *info;
  return 0;
}

RecordFile open_part(ZRAPIH* api, const std::string& path, OpenFlags flags) {
  auto file = RecordFile::open(api, path, flags | Open::close_on_exec);
  if (file) return file;
  Error error = flags.has(Open::write) ? Error::catalog_unwritable : Error::catalog_unreadable;
  // The earlier error is looked at before `zreserr` replaces it, so that a refusal of access is
  // still reported as one.
  if (zregerr(api) == Error::no_access) error = Error::no_access;
  zreserr(api, error, open_site);
  return file;
}

int wait_for_admission(ZRCATSTATE& catalog) {
  const IoFlags touch = Io::lock_and_wait | Io::shared | Io::unlock;
  if (catalog.data.lock(catalog_byte::opening_lock, touch)) return 0;
  if (zregerr(catalog.api) != Error::locked) return -1;
  // The open goes on with this flag set, which later makes `zrcdblck` succeed without a lock and
  // makes entering update mode fail.
  catalog.flags.set(CatalogFlag::held_elsewhere);
  return 0;
}

int check_format(const ZRCATSTATE& catalog) {
  if (catalog.info.format <= current_catalog_format) return 0;
  const bool broken = catalog.info.format == broken_catalog_format;
  return fail(catalog.api, broken ? Error::catalog_inconsistent : Error::catalog_version,
              open_site);
}

// An updater that is still alive holds the change lock; the marker of a dead one is repaired.
int check_marker(ZRCATSTATE& catalog) {
  if (!marked_as_updating(catalog)) return 0;
  if (held_elsewhere(catalog) || !catalog.data.lock(catalog_byte::change_lock, Io::try_lock)) {
    return fail(catalog.api, Error::update_unfinished, marker_site);
  }
  const bool repaired = !catalog.writable || write_marker(catalog, marker_idle);
  // The unlock comes first in the test, so it runs even if the repair failed. A catalog opened
  // only for reading keeps its marker and still opens.
  return catalog.data.unlock(catalog_byte::change_lock) && repaired ? 0 : -1;
}

int open_files(ZRCATSTATE& catalog, const std::string& data_path, const std::string& index_path,
               OpenFlags flags) {
  const bool single_file = index_path.empty();
  const bool for_update = !flags.has(Open::lock_reads);
  catalog.writable = flags.has(Open::write);
  catalog.data = open_part(catalog.api, data_path, flags);
  if (!catalog.data) return -1;
  if (!single_file && !for_update && wait_for_admission(catalog) != 0) return -1;
  if (read_header(catalog, single_file) != 0 || check_format(catalog) != 0) return -1;
  catalog.flags.set(CatalogFlag::single_file, single_file);
  if (single_file) return 0;

  catalog.shared_access = !for_update && catalog.info.flags.has(CatalogFlag::shared_mode);
  auto index = open_part(catalog.api, index_path, flags);
  if (!index) return -1;
  catalog.driver = make_indexed_driver(catalog, std::move(index));
  if (!catalog.driver) return fail(catalog.api, Error::bad_catalog_index, open_site);
  if (check_marker(catalog) != 0) return -1;
  return for_update ? set_update_mode(catalog, true) : 0;
}

// `info` and `tenures` are kept. As the count goes on, a tenure noted before a reopen cannot match
// a later one.
void forget_files(ZRCATSTATE& catalog) {
  catalog.driver.reset();
  catalog.data = {};
  catalog.flags = {};
  catalog.shared_access = false;
  catalog.change_locks = 0;
}

int enter_update_mode(ZRCATSTATE& catalog) {
  if (held_elsewhere(catalog)) return fail(catalog.api, Error::catalog_held, update_mode_site);
  const RecordFile& data = catalog.data;
  if (!data.lock(catalog_byte::change_lock, Io::try_lock)) return -1;
  const bool locked = data.lock(last_header_byte(catalog), Io::try_lock);
  // No hold is counted yet, so `zrcb0rd` does read the file. The marker is written last, once the
  // locks and the header are in order.
  if (!locked || zrcb0rd(catalog) != 0 || !write_marker(catalog, marker_updating)) {
    const ErrorKeeper keeper(catalog.api);
    if (locked) data.unlock(last_header_byte(catalog));
    data.unlock(catalog_byte::change_lock);
    return -1;
  }
  catalog.flags.set(CatalogFlag::update_mode);
  // Update mode counts as one hold: a change inside it goes to 2 and back to 1 and leaves the file
  // lock alone. The count is set, not raised, so update mode must not be entered from within
  // `change_catalog`.
  catalog.change_locks = 1;
  catalog.header_read_in = ++catalog.tenures;
  return 0;
}

int leave_update_mode(ZRCATSTATE& catalog) {
  FirstFailure steps(catalog.api);
  // The marker is cleared while the locks are held. Otherwise another process could find it set
  // and the lock free, and take this updater for dead.
  steps.check(write_marker(catalog, marker_idle));
  catalog.flags.clear(CatalogFlag::update_mode);
  catalog.change_locks = 0;
  steps.check(catalog.data.unlock(last_header_byte(catalog)));
  steps.check(catalog.data.unlock(catalog_byte::change_lock));
  return steps.result();
}

// A writer holds the lock briefly and is worth waiting for; an updater is not.
bool take_change_lock(ZRCATSTATE& catalog) {
  const RecordFile& data = catalog.data;
  if (zrrfio(catalog.api, data.slot(), catalog_byte::change_lock, {}) != 0) return false;
  if (zrrflock(catalog.api, data.slot(), Io::try_lock) == 0) return true;
  if (zregerr(catalog.api) != Error::locked) return false;
  return data.lock(catalog_byte::change_lock,
                   marked_as_updating(catalog) ? Io::try_lock : Io::lock_and_wait);
}

}  // namespace

// A closed or single-file catalog gets the base driver on first use. The reference is good until
// the next open or close, which drops the driver.
CatalogDriver& zrcvsw(ZRCATSTATE& catalog) {
  if (!catalog.driver) catalog.driver = std::make_unique<CatalogDriver>(catalog);
  return *catalog.driver;
}

int zrcvopen(ZRCATSTATE& catalog, const std::string& data_path, const std::string& index_path,
             OpenFlags flags) {
  forget_files(catalog);
  if (open_files(catalog, data_path, index_path, flags) == 0) return 0;
  forget_files(catalog);
  return -1;
}

int zrcvclse(ZRCATSTATE& catalog) {
  if (!catalog.is_open()) return 0;
  FirstFailure steps(catalog.api);
  // Leaving update mode needs the data file, for the marker and the locks, so it comes before the
  // files are closed.
  steps.check(set_update_mode(catalog, false) == 0);
  const bool index_closed = zrcvsw(catalog).close() == 0;
  if (!catalog.data.close() || !index_closed) {
    zreserr(catalog.api, Error::system_call, close_site);
    steps.check(false);
  }
  forget_files(catalog);
  return steps.result();
}

int zrcb0rd(ZRCATSTATE& catalog) {
  if (catalog.is_current(catalog.header_read_in)) return 0;
  const ZRCATINFO before = catalog.info;
  if (read_header(catalog, before.single_file) != 0) return -1;
  if (catalog.info.entry_size != before.entry_size || catalog.info.slot_size != before.slot_size) {
    // Offsets and buffers are worked out from these two sizes, so they must not change while the
    // catalog is open. `read_header` has already replaced the header, hence the step back.
    catalog.info = before;
    return fail(catalog.api, Error::catalog_inconsistent, header_read_site);
  }
  catalog.header_read_in = catalog.tenure();
  return 0;
}

int zrcb0wr(ZRCATSTATE& catalog, const ZRCATINFO& changed) {
  const Bytes bytes = changed.encode();
  // The whole header but its first byte is written, so `changed` must start from an up-to-date
  // copy, or another process's change would be undone.
  if (!catalog.data.write(1, ByteView(bytes).subspan(1))) {
    zreswho(catalog.api, header_write_site);
    return -1;
  }
  catalog.info = *ZRCATINFO::decode(bytes, changed.single_file);
  return 0;
}

int zrcdblck(ZRCATSTATE& catalog) {
  // No hold is counted here, and `zrcdbulk` does nothing at a count of 0, so the pair stays
  // balanced.
  if (held_elsewhere(catalog)) return 0;
  if (catalog.change_locks == 0 && !take_change_lock(catalog)) {
    zreswho(catalog.api, change_lock_site);
    return -1;
  }
  // Two nested calls go from 0 to 1, which starts a tenure, and then to 2, which does not.
  if (catalog.change_locks++ == 0) ++catalog.tenures;
  return 0;
}

int zrcdbulk(ZRCATSTATE& catalog) {
  if (catalog.change_locks == 0 || --catalog.change_locks > 0) return 0;
  return catalog.data.unlock(catalog_byte::change_lock) ? 0 : -1;
}

int set_update_mode(ZRCATSTATE& catalog, bool on) {
  if (on == catalog.flags.has(CatalogFlag::update_mode)) return 0;
  return on ? enter_update_mode(catalog) : leave_update_mode(catalog);
}

}  // namespace orvex
