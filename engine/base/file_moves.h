// Moving and copying files, and making and reading directories.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/context.h"

namespace orvex {

enum class Copy : std::uint8_t {
  make_directories = 0x01,
  keep_time = 0x02,
  only_if_not_older = 0x04,
  remove_target_first = 0x08,
};
AVERIN_FLAG_BITS(Copy);

enum class MoveResult { done = 0, source_problem = 1, target_problem = 2, other_problem = 3 };

/// Moves a regular file. When that fails, an existing target is as it was.
MoveResult zrufmv(ZRAPIH* api, const std::string& source, const std::string& target,
                  Flags<Copy> how = {});
MoveResult zrufcp(ZRAPIH* api, const std::string& source, const std::string& target,
                  Flags<Copy> how = {});

/// Makes a directory.
int zrumkdir(ZRAPIH* api, const std::string& directory);

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

struct DirectoryEntry {
  ino_t inode = 0;
  std::string name;
};

/// Opens a directory; null, with the error in `zrgapih`, on failure.
Directory zrudio(const std::string& path);
/// Reads the next entry; -1 after the last.
int zrudir(const Directory& directory, DirectoryEntry& entry);
/// Tell and set the position, which holds only while the directory stays open.
inline long zrudit(const Directory& directory) { return ::telldir(directory.get()); }
inline void zrudis(const Directory& directory, long place) { ::seekdir(directory.get(), place); }
/// Closes it.
inline int zrudic(Directory) { return 0; }

}  // namespace orvex
