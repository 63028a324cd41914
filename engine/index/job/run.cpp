/*
 * Gives the steps of an index job their shared helpers for errors, items and cursors. Calls on the
 * collection log their own failure under a label, so a caller only passes the false or empty
 * result on.
 */
#include "engine/index/job/run.h"

#include "engine/base/signals.h"

namespace orvex {

bool IndexRun::interrupted() const {
  return zrubrflg != 0 || wants(JobOption::interrupt_requested);
}

bool IndexRun::failed(std::string_view label) const {
  log.zrerrsw(label, name);
  return false;
}

// Unlike failed, this raises the error without logging it.
bool IndexRun::refuse(Error error, Site who) const {
  zreserr(api, error, who);
  return false;
}

PassResult IndexRun::stop(Site who) const {
  log.say(IndexMessage::interrupted);
  zreserr(api, Error::interrupted, who);
  return PassResult::interrupted;
}

std::optional<std::int32_t> IndexRun::item(Item which, std::string_view label) const {
  std::int32_t value = 0;
  if (zrbhgi(api, collection, which, value) == 0) return value;
  failed(label);
  return std::nullopt;
}

const std::string& IndexRun::key(std::string_view key_name) const {
  // Lives as long as the program, so the reference returned for an absent key stays valid.
  static const std::string absent;
  const std::string* value = configuration.find(key_name);
  return value ? *value : absent;
}

CatalogCursor IndexRun::open_cursor(StatusBits required, StatusBits excluded,
                                    CursorFlags flags) const {
  auto cursor = zrchop(api, collection, required, excluded, flags);
  if (!cursor) failed("zrcopen");
  return cursor;
}

// Reporting sizes must not disturb the job's error, hence the keeper. A file whose size cannot be
// had counts as 0 in the sum.
void IndexRun::zrisizm() const {
  const ErrorKeeper keeper(api);
  if (const auto bytes = item(Item::catalog_bytes, "zrbstat"))
    log.note(IndexMessage::catalog_size, *bytes);
  log.note(IndexMessage::index_size,
           file_size(api, key("DCT")).value_or(0) + file_size(api, key("REF")).value_or(0));
}

std::optional<std::int64_t> file_size(ZRAPIH* api, const std::string& path) {
  ZRFATTR file;
  if (zrufgatr(api, path, no_slot, Attribute::size, file) != 0) return std::nullopt;
  return file.size;
}

}  // namespace orvex
