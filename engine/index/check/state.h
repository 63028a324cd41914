// What the two phases of the check pass share: the scan of the records there are, and the expansion
// of directories and list files into new ones.
#pragma once

#include <cstdint>

#include "engine/index/job/run.h"

namespace orvex {

inline bool is_directory(StatusBits status) {
  return status.has(RecordStatus::container) && !status.has(RecordStatus::listed);
}
inline bool is_list_file(StatusBits status) {
  return status.has(RecordStatus::container | RecordStatus::listed);
}
inline bool is_list_member(StatusBits status) {
  return status.has(RecordStatus::listed) && !status.has(RecordStatus::container);
}

struct CheckState {
  /// These log a failure, and let the pass go on towards its failed end.
  bool fail(std::string_view label) {
    if (!failure) failure = *run.api;
    return run.failed(label);
  }
  bool write(ZRCATH& cursor, ZRCREC& record) {
    return zrchwr(run.api, cursor, record) == 0 || fail("zrcwrt");
  }
  /// The cursor must stand on the record.
  bool set_status(ZRCATH& cursor, ZRCREC& record, StatusBits status) {
    return status == std::exchange(record.status, status) || zrcrsi(run.api, cursor, status) == 0 ||
           fail("zrcsput");
  }
  bool erase(ZRCATH& cursor, RecordId id) {
    return zrcdel(run.api, cursor, id) == 0 || fail("zrcdel");
  }

  void pass_locked(RecordId id) {
    run.log.say(IndexMessage::record_locked, id);
    incomplete = true;
  }

  const IndexRun& run;
  bool tree_emptied = false;

  int files = 0;
  int directories_to_walk = 0;
  int list_files = 0;
  int lists_to_expand = 0;
  int removals = 0;
  int pending = 0;
  int added = 0;

  /// Something was passed over, so the next check must look as far back as this one did.
  bool incomplete = false;
  /// A record that could not be read goes, and its document may be any file: every one is looked
  /// at, as in a rebuild.
  bool damage_met = false;
  /// The first failure's error.
  std::optional<ZRERR> failure{};
};

/// Compares each record with its file.
void scan_records(CheckState& state);
/// Walks the directories and expands the list files. `started` becomes the date of the check.
void expand_containers(CheckState& state, std::int64_t started);

}  // namespace orvex
