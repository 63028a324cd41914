// The items that a catalog keeps.
#include <fcntl.h>

#include <optional>

#include "engine/store/catalog/state.h"

namespace orvex {
namespace {

constexpr Site set_site{79};
constexpr Site get_site{83};

constexpr std::uint16_t least_field_limit = 4;

// Asked, not tried: releasing a trial lock would also drop one that this process holds.
std::int64_t index_lock_held_elsewhere(const ZRCATSTATE& catalog) {
  if (catalog.api->settings.no_locking || catalog.flags.has(CatalogFlag::held_elsewhere)) return 0;
  struct flock region {};
  // A write lock would be blocked by a shared lock as well as by an exclusive one, so either kind
  // is found.
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = catalog_byte::index_job_lock;
  region.l_len = 1;
  if (::fcntl(zrrftofd(catalog.api, catalog.data.slot()), F_GETLK, &region) != 0) {
    return fail(catalog.api, Error::system_call, errno, get_site);
  }
  // The call sets the type to F_UNLCK if nothing stands in the way, and otherwise describes the
  // lock that does.
  return region.l_type != F_UNLCK;
}

std::int64_t total_bytes(ZRCATSTATE& catalog) {
  const Offset data = catalog.data.size();
  const Offset index = zrcvsw(catalog).index_size();
  return data < 0 || index < 0 ? -1 : std::min(data + index, largest_offset);
}

std::int64_t slot_count(const ZRCATSTATE& catalog) {
  const Offset size = catalog.data.size();
  // Free slots count too, but a partial slot at the end does not: 1000 bytes with a 512-byte
  // header and 128-byte slots give 3.
  return size < 0 ? -1 : (size - catalog.info.header_size) / catalog.info.slot_size;
}

std::int64_t header_item(ZRCATSTATE& catalog, Item item) {
  if (zrcb0rd(catalog) != 0) return -1;
  const ZRCATINFO& info = catalog.info;
  switch (item) {
    case Item::highest_record:
      return info.single_file_records;
    case Item::job_unfinished:
      // A set flag comes back as its own bit, not as 1, so callers should compare with 0.
      return (info.flags & CatalogFlag::job_unfinished).word();
    case Item::has_documents:
      return (info.flags & CatalogFlag::has_documents).word();
    case Item::long_records:
      return (info.flags & CatalogFlag::long_records).word();
    case Item::shared_mode:
      return (info.flags & CatalogFlag::shared_mode).word();
    case Item::ZRCFLAGS:
      return (info.flags | catalog.flags).word();
    case Item::ZRCCHKDAT:
      return info.single_file ? 0 : info.check_date;
    case Item::count_word:
      return info.count_word;
    default:
      return fail(catalog.api, Error::bad_argument, get_site);
  }
}

// The item's value, or -1.
std::int64_t item_value(ZRCATSTATE& catalog, Item item) {
  // The first four items are answered from memory and so work on a closed catalog too. The header
  // outlasts a close, but `rewrite_in_place` is then 0, since closing clears `flags`.
  if (item == Item::entry_size) return catalog.info.entry_size;
  if (item == Item::header_size) return catalog.info.header_size;
  if (item == Item::rewrite_in_place) return (catalog.flags & CatalogFlag::rewrite_in_place).word();
  if (item == Item::wide_field_ids)
    return (catalog.info.flags & CatalogFlag::wide_field_ids).word();
  if (!catalog.is_open()) return fail(catalog.api, Error::catalog_unreadable, get_site);
  if (item == Item::highest_record && !catalog.info.single_file) return zrcvsw(catalog).count();
  if (item == Item::index_lock) return index_lock_held_elsewhere(catalog);
  if (item == Item::catalog_bytes) return total_bytes(catalog);
  if (item == Item::slot_count) return slot_count(catalog);
  return header_item(catalog, item);
}

Error apply_item(const ZRCATSTATE& catalog, ZRCATINFO& info, Item item, std::int32_t value) {
  const bool on = value != 0;
  // Items stored as words keep the low 16 bits: 65,546 becomes 10.
  const auto word = static_cast<std::uint16_t>(value);
  switch (item) {
    case Item::job_unfinished:
      // Setting the flag when it is already set is refused, so it can serve as a claim. Clearing
      // it is accepted at any time.
      if (on && info.flags.has(CatalogFlag::job_unfinished)) return Error::update_unfinished;
      info.flags.set(CatalogFlag::job_unfinished, on);
      break;
    case Item::has_documents:
      // This flag cannot be cleared here: a value of 0 is accepted and changes nothing.
      if (on) info.flags.set(CatalogFlag::has_documents);
      break;
    case Item::long_records:
      info.flags.set(CatalogFlag::long_records, on);
      break;
    case Item::shared_mode:
      if (on && catalog.flags.has(CatalogFlag::held_elsewhere)) return Error::catalog_held;
      info.flags.set(CatalogFlag::shared_mode, on);
      break;
    case Item::ZRCCHKDAT:
      info.check_date = value;
      break;
    case Item::ZRBYNDSZ:
      // The node size can be set while it is still 0; after that it is fixed.
      if (info.tree_node_size != 0) return Error::bad_argument;
      info.tree_node_size = word;
      break;
    case Item::capture_word_d:
    case Item::capture_word_e:
    case Item::capture_word_f:
      // The three items must have consecutive values in `Item`: d gives index 0, e gives 1 and f
      // gives 2.
      info.capture_words[static_cast<int>(item) - static_cast<int>(Item::capture_word_d)] = word;
      break;
    case Item::ZRCMAXFLDS:
      if (word < least_field_limit) return Error::bad_argument;
      info.most_fields = word;
      break;
    case Item::ZRCCATFMT:
      info.format = static_cast<std::uint8_t>(value);
      // Two formats can be stored: the broken one if asked for, and the current one for any other
      // value.
      if (info.format != broken_catalog_format) info.format = current_catalog_format;
      break;
    default:
      return Error::bad_argument;
  }
  return Error::none;
}

// The request does not wait, and it leaves the header alone, so the change lock is not needed. If
// the catalog is held elsewhere, it reports success without taking a lock.
int set_index_lock(const ZRCATSTATE& catalog, bool on) {
  if (catalog.flags.has(CatalogFlag::held_elsewhere)) return 0;
  const IoFlags request = on ? Io::try_lock : Io::unlock;
  return catalog.data.lock(catalog_byte::index_job_lock, request) ? 0 : -1;
}

}  // namespace

int zrcvstat(ZRCATSTATE& catalog, Item item, std::int32_t& value) {
  const std::int64_t wide = item_value(catalog, item);
  if (wide < 0) return -1;
  value = static_cast<std::int32_t>(wide);
  return 0;
}

int zrcvset(ZRCATSTATE& catalog, Item item, std::int32_t value) {
  if (!catalog.is_open()) return fail(catalog.api, Error::catalog_unreadable, set_site);
  // These three stay outside `change_catalog`: the index lock and `rewrite_in_place` write no
  // header, and update mode takes the change lock itself.
  if (item == Item::index_lock) return set_index_lock(catalog, value != 0);
  if (item == Item::update_mode) return set_update_mode(catalog, value != 0);
  if (item == Item::rewrite_in_place) {
    catalog.flags.set(CatalogFlag::rewrite_in_place, value != 0);
    return 0;
  }
  return change_catalog(catalog, [&] {
    // Copied after `change_catalog` has refreshed the header, so that the write does not bring
    // back old values of the other items.
    ZRCATINFO changed = catalog.info;
    const Error error = apply_item(catalog, changed, item, value);
    return error == Error::none ? zrcb0wr(catalog, changed) : fail(catalog.api, error, set_site);
  });
}

int zrcvset(ZRCATSTATE& catalog, const ByteMap& word_characters) {
  if (!catalog.is_open()) return fail(catalog.api, Error::catalog_unreadable, set_site);
  return change_catalog(catalog, [&] {
    ZRCATINFO changed = catalog.info;
    for (std::size_t byte = 0; byte < word_characters.size(); ++byte) {
      auto& bits = changed.word_characters[byte / 8];
      // Eight shifts push out all the old bits, so nothing is cleared first. The first of each
      // eight bytes ends in the highest bit: byte 65 is kept as 0x40 in word_characters[8].
      bits = static_cast<std::uint8_t>(bits << 1 | (word_characters[byte] != 0));
    }
    return zrcb0wr(catalog, changed);
  });
}

}  // namespace orvex
