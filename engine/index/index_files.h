// Creating, marking and replacing the files of an index, so that no failure loses it.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "engine/base/file_stream.h"
#include "engine/index/job/run.h"
#include "engine/store/btree/tree.h"

namespace orvex {

/// The permissions, owner and group that a new file takes over from the one it replaces.
class Ownership {
 public:
  /// Without such a file there is nothing to take over.
  explicit Ownership(const std::string& model);
  bool known() const { return status_.has_value(); }
  void give_to(const std::string& path) const;

 private:
  std::optional<struct stat> status_;
};

/// Creates or empties a file, for reading and writing.
RecordFile create_file(ZRAPIH* api, const std::string& path);
/// Removes a file, if it is there, without touching the error state.
void discard_file(ZRAPIH* api, const std::string& path);
/// The same for the file of a configuration key; one that stays is named in the log.
void remove_work_file(const IndexRun& run, std::string_view key);

/// A stream with a large buffer over a file that stays its owner's. It begins at `offset`.
class BulkStream final : public FileStream {
 public:
  static constexpr std::size_t default_buffer_size = 65536;
  /// Whether the system starts to bring what is written to the disk as it goes, for a file that is
  /// to be synced. Its sync then waits for little more than the last piece.
  enum class Writeback : bool { when_synced, early };

  BulkStream(const RecordFile& file, Offset offset, std::size_t buffer_size = default_buffer_size,
             Writeback writeback = Writeback::when_synced);
  int flush(int c) override;
  /// Passes on what has been written; false when that or any earlier write failed.
  bool write_through() { return flush(no_byte) != no_byte; }

 private:
  Writeback writeback_;
  Offset written_back_ = 0;
};

/// Sets or clears the update mark, which keeps readers away from a dictionary, and waits until
/// that is on the disk. Gives the message that describes a failure.
std::optional<IndexMessage> zrixdset(ZRAPIH* api, const std::string& path, bool being_updated);

/// Creates an empty dictionary and postings file.
int zrbiinit(ZRAPIH* api, Replace replace, const std::string& dictionary,
             const std::string& postings);

/// Puts the new pair in the place of the old one. When that fails, the old pair is either untouched
/// or marked, which makes the next job rebuild it.
bool zrixrnm(const IndexRun& run);

}  // namespace orvex
