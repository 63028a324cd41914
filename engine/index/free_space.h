// Whether the file systems that hold an index have room for its next update.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/index/job/run.h"

namespace orvex {

/// The files that a round of indexing touches. The log names them by these numbers.
enum class IndexFile {
  dictionary,
  postings,
  new_dictionary,
  new_postings,
  sorted,
  first_work,
  second_work
};
inline constexpr std::size_t index_file_count = 7;

/// The directory for a work file: that of its key, or the temporary one.
std::string work_directory(const IndexRun& run, IndexFile work_file);

class FreeSpace {
 public:
  /// Finds the devices of the files. Nothing, with the error set, when that fails.
  static std::optional<FreeSpace> zrisdev(const IndexRun& run);

  /// The first file that would not fit if so many more bytes joined those already in work files.
  std::optional<IndexFile> zrispchk(std::int64_t in_work_files, std::int64_t more);

  /// Where a file lies, and what its device has free now, or -1.
  std::string directory(IndexFile file) const;
  std::int64_t free_bytes(IndexFile file) const;

 private:
  struct Place {
    std::string path;
    dev_t device = 0;
    std::int64_t size = 0;
  };
  struct Need {
    IndexFile file;
    std::int64_t bytes;
  };

  explicit FreeSpace(ZRAPIH* api) : api_(api) {}
  std::optional<IndexFile> zrfilfit(std::int64_t in_work_files, std::int64_t more) const;
  const Place& place(IndexFile file) const { return places_[static_cast<std::size_t>(file)]; }

  ZRAPIH* api_;
  std::array<Place, index_file_count> places_;
  /// So many bytes are known to fit.
  std::int64_t approved_ = 0;
};

/// Logs the size of each index file, and the free bytes of its device.
void zrispsum(const IndexRun& run);

}  // namespace orvex
