// What the steps of a local index job share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/index/job.h"
#include "engine/index/job/log.h"
#include "engine/store/catalog/access.h"
#include "engine/store/items.h"

namespace orvex {

/// How a pass ended. Unless it was interrupted, a failure has been explained in the log.
enum class PassResult {
  done = 0,
  failed = 1,
  /// Of the check and word passes: there is nothing to do. Of an update: documents still wait.
  idle_or_more = 2,
  interrupted = 3,
};

struct IndexRun {
  explicit IndexRun(ZRBIJOB& owner)
      : api(owner.api), job(owner), log(api, owner.settings.program) {}

  bool wants(JobOptions any) const { return job.settings.options.has_any(any); }
  void set(JobOptions options, bool on = true) { job.settings.options.set(options, on); }
  /// Has a break signal or the caller asked the job to stop?
  bool interrupted() const;

  /// Logs the failure of a call on the collection; false.
  bool failed(std::string_view label) const;
  /// Raises an error; false.
  bool refuse(Error error, Site who) const;
  /// Logs the interruption and raises its error.
  PassResult stop(Site who) const;

  /// Gets an item of the collection, logging a failure under `label`.
  std::optional<std::int32_t> item(Item which, std::string_view label) const;
  /// The value of a key that the load has found, or an empty text.
  const std::string& key(std::string_view name) const;
  CatalogCursor open_cursor(StatusBits required, StatusBits excluded, CursorFlags flags) const;

  /// Logs the sizes of the catalog and of the index.
  void zrisizm() const;

  ZRAPIH* const api;
  ZRBIJOB& job;
  IndexLog log;
  /// The name of the configuration file, without directory and extension.
  std::string name;
  ZRCFG configuration;
  ZRBHANDLE collection = ZRBHANDLE::none;
  Flags<CatalogFlag> catalog_flags;
};

/// The size of a file; nothing, with the error set, when it cannot be found.
std::optional<std::int64_t> file_size(ZRAPIH* api, const std::string& path);

}  // namespace orvex
