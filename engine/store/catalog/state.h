// An open catalog: its data file and header, the locks between processes, and its items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/record_file.h"
#include "engine/store/catalog/driver.h"
#include "engine/store/catalog/format.h"
#include "engine/store/catalog/item.h"

namespace orvex {

/// One unbroken hold of the change lock. What was read during it is good until it ends.
using Tenure = std::uint64_t;
inline constexpr Tenure no_tenure = 0;

struct ZRCATSTATE {
  explicit ZRCATSTATE(ZRAPIH* context) : api(context) {}

  bool is_open() const { return static_cast<bool>(data); }
  bool streams_open() const { return readers > 0 || exclusive_read; }
  Tenure tenure() const { return change_locks > 0 ? tenures : no_tenure; }
  bool is_current(Tenure read_in) const { return read_in != no_tenure && read_in == tenure(); }

  ZRAPIH* api;
  RecordFile data;
  /// The header as last read or written. It outlasts a close.
  ZRCATINFO info;
  /// The flags that the header does not hold.
  Flags<CatalogFlag> flags;
  bool writable = false;
  /// Other processes change entries while this one has the catalog open.
  bool shared_access = false;
  /// How deeply the change lock is held, and how often it has been taken from other processes.
  int change_locks = 0;
  Tenure tenures = no_tenure;
  Tenure header_read_in = no_tenure;
  int readers = 0;
  bool exclusive_read = false;
  std::unique_ptr<CatalogDriver> driver;
};

inline constexpr std::size_t zrcviobsz() { return sizeof(ZRCATSTATE); }

/// The method switch: the record operations that suit the catalog's form. While the catalog is
/// closed they all fail.
CatalogDriver& zrcvsw(ZRCATSTATE& catalog);

/// Opens a catalog; without an index path, one of the single-file form. `flags` holds `Open::read`
/// and perhaps `Open::write`; without `Open::lock_reads` the catalog is taken for update.
int zrcvopen(ZRCATSTATE& catalog, const std::string& data_path, const std::string& index_path,
             OpenFlags flags);
int zrcvclse(ZRCATSTATE& catalog);

/// Get and set the items that the catalog keeps.
int zrcvstat(ZRCATSTATE& catalog, Item item, std::int32_t& value);
int zrcvset(ZRCATSTATE& catalog, Item item, std::int32_t value);
int zrcvset(ZRCATSTATE& catalog, const ByteMap& word_characters);

/// Reads the header again, unless no other process can have changed it.
int zrcb0rd(ZRCATSTATE& catalog);
/// Writes a changed header, which on success becomes the catalog's.
int zrcb0wr(ZRCATSTATE& catalog, const ZRCATINFO& changed);

/// Take and release the lock that brackets every change. They nest.
int zrcdblck(ZRCATSTATE& catalog);
int zrcdbulk(ZRCATSTATE& catalog);

/// Runs `change`, which gives 0 or -1, under that lock and with the header up to date.
template <typename Change>
int change_catalog(ZRCATSTATE& catalog, Change change) {
  if (zrcdblck(catalog) != 0) return -1;
  FirstFailure steps(catalog.api);
  steps.check(zrcb0rd(catalog) == 0 && change() == 0);
  steps.check(zrcdbulk(catalog) == 0);
  return steps.result();
}

/// Enters or leaves update mode, in which no other process can open the catalog.
int set_update_mode(ZRCATSTATE& catalog, bool on);

}  // namespace orvex
