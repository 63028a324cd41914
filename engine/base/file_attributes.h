// What the file system knows of a file or a device.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "engine/base/context.h"

namespace orvex {

/// The same bits ask and answer.
enum class Attribute : std::uint16_t {
  executable = 0x0001,
  writable = 0x0002,
  readable = 0x0004,
  for_real_user = 0x0008,  ///< Check access with the real ids. Never part of an answer.
  directory = 0x0010,
  regular = 0x0020,
  modified = 0x0040,
  size = 0x0080,
  owner = 0x0100,
  group = 0x0200,
  parent_writable = 0x0400,
  full_path = 0x0800,  ///< For documents: put the full path into the catalog record.
  changed = 0x2000,
  device = 0x4000,
};
AVERIN_FLAG_BITS(Attribute);
using AttributeMask = Flags<Attribute>;

struct ZRFATTR {
  std::int64_t size = 0;
  ino_t inode = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  AttributeMask flags;
  uid_t owner = 0;
  gid_t group = 0;
  dev_t device = 0;
  mode_t permissions = 0;  ///< The mode's permission bits, which every answer about a path gives.
};

/// Gets the attributes of a path, or of the open file when `slot` is not -1. 0; -1 when there is no
/// such file; -2 for other failures.
int zrufgatr(ZRAPIH* api, const std::string& path, int slot, AttributeMask request,
             ZRFATTR& answer);

/// With `Attribute::modified`, sets a file's times to `values.modified`; -1 there means now.
int zrufsatr(ZRAPIH* api, const std::string& path, AttributeMask request, const ZRFATTR& values);

enum class DeviceItem : std::uint32_t { free_bytes = 1, block_size = 2, free_inodes = 4, name = 8 };
AVERIN_FLAG_BITS(DeviceItem);

inline constexpr std::size_t longest_device_name = 6;

struct ZRFSINFO {
  std::int32_t free_bytes = -1;  ///< At most the largest 32-bit number.
  std::int32_t block_size = -1;
  std::int32_t free_inodes = 0;
  Flags<DeviceItem> flags;
  std::string name;  ///< Of at most `longest_device_name` characters.
};

/// Asks about a device that `zrufgatr` has reported.
int zrudgatr(ZRAPIH* api, dev_t device, Flags<DeviceItem> request, ZRFSINFO& answer);

}  // namespace orvex
