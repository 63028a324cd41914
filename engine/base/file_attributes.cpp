/*
 * Answers questions about files and the file systems that hold them, and sets file times. zrudgatr
 * can tell the free space or name of a device only after zrufgatr has met it with
 * Attribute::device: the one leaves a directory in the context's KnownDevices, the other looks it
 * up there. Failures are recorded in the context's error state.
 */
#include "engine/base/file_attributes.h"

#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "engine/base/paths.h"
#include "engine/base/record_file.h"

namespace orvex {
namespace {

constexpr Site device_site{380};
constexpr Site get_site{384};
constexpr Site set_site{624};

constexpr int other_failure = -2;
constexpr std::int32_t reported_block_size = 512;

// Linux answers about free space only by path, so one directory is remembered for each device.
struct KnownDevices {
  std::map<dev_t, std::string> directories;
};

// Has to run straight after the failed stat, while errno is still that call's. ENOENT gives -1; a
// path that runs through a plain file (ENOTDIR) gives -2, as a bad argument.
int report_status_failure(ZRAPIH* api) {
  if (errno == ENOENT) return fail(api, Error::not_found, get_site);
  zreserr(api, errno == ENOTDIR ? Error::bad_argument : Error::no_access, get_site);
  return other_failure;
}

bool may_access(const std::string& path, int mode, AttributeMask request) {
  // Without AT_EACCESS the system checks the real ids, so the effective ones have to be asked for.
  const int ids = request.has(Attribute::for_real_user) ? 0 : AT_EACCESS;
  return ::faccessat(AT_FDCWD, path.c_str(), mode, ids) == 0;
}

int check_parent(ZRAPIH* api, const std::string& path, AttributeMask request, ZRFATTR& answer) {
  const std::string parent = directory_of(path);
  struct stat status {};
  if (::stat(parent.c_str(), &status) != 0) {
    // A missing parent leaves not_found in the state but still gives -2; -1 is for the file
    // itself.
    report_status_failure(api);
    return other_failure;
  }
  if (!S_ISDIR(status.st_mode)) {
    zreserr(api, Error::bad_argument, get_site);
    return other_failure;
  }
  answer.flags.set(Attribute::parent_writable, may_access(parent, W_OK, request));
  return 0;
}

AttributeMask granted_access(const std::string& path, AttributeMask request) {
  constexpr std::pair<Attribute, int> modes[] = {
      {Attribute::readable, R_OK}, {Attribute::writable, W_OK}, {Attribute::executable, X_OK}};
  AttributeMask granted;
  for (const auto& [bit, mode] : modes) {
    granted.set(bit, request.has(bit) && may_access(path, mode, request));
  }
  return granted;
}

void copy_status(const struct stat& status, AttributeMask request, ZRFATTR& answer) {
  // Inode and permissions are filled in whatever was asked; zrufcp compares inodes without
  // requesting them.
  answer.inode = status.st_ino;
  answer.permissions = status.st_mode & ALLPERMS;
  if (request.has(Attribute::size)) answer.size = status.st_size;
  if (request.has(Attribute::modified)) answer.modified = status.st_mtime;
  if (request.has(Attribute::changed)) answer.changed = status.st_ctime;
  if (request.has(Attribute::owner)) answer.owner = status.st_uid;
  if (request.has(Attribute::group)) answer.group = status.st_gid;
  if (request.has(Attribute::device)) answer.device = status.st_dev;

  AttributeMask known = Attribute::size | Attribute::modified | Attribute::changed |
                        Attribute::owner | Attribute::group | Attribute::device;
  known.set(Attribute::regular, S_ISREG(status.st_mode));
  known.set(Attribute::directory, S_ISDIR(status.st_mode));
  // Kinds that do not hold drop out here: asking a directory for regular | size answers size
  // alone. zrufgatr adds the access bits afterwards.
  answer.flags.set(request & known);
}

Error set_error(int system_error) {
  switch (system_error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return Error::no_access;
    case ENOENT:
    case ENOTDIR:
      return Error::not_found;
    case ENAMETOOLONG:
      return Error::too_long;
    default:
      return Error::system_call;
  }
}

// Clamps before narrowing: 3221225472 gives 2147483647 instead of a negative number.
std::int32_t capped(std::uint64_t count) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

int zrufgatr(ZRAPIH* api, const std::string& path, int slot, AttributeMask request,
             ZRFATTR& answer) {
  if (path.empty() && slot < 0) return fail(api, Error::bad_argument, get_site);
  answer.flags = {};
  answer.device = 0;
  // The parent comes first, so even when the file turns out to be missing, the answer tells
  // whether its directory can be written.
  if (request.has(Attribute::parent_writable) && check_parent(api, path, request, answer) != 0) {
    return other_failure;
  }
  const int descriptor = zrrftofd(api, slot);
  struct stat status {};
  if ((slot < 0 ? ::stat(path.c_str(), &status) : ::fstat(descriptor, &status)) != 0) {
    return report_status_failure(api);
  }
  copy_status(status, request, answer);

  // The access check works by path, and an open file may come without one; its /proc entry leads
  // to the same file.
  const std::string name = slot < 0 ? path : "/proc/self/fd/" + std::to_string(descriptor);
  answer.flags.set(granted_access(name, request));
  if (request.has(Attribute::device)) {
    auto& directories = api->state.get<KnownDevices>().directories;
    if (path.empty()) {
      // The /proc name lasts only as long as the descriptor is open, so it fills a gap but never
      // displaces a remembered directory. A real path does replace the entry.
      directories.try_emplace(status.st_dev, name);
    } else {
      directories[status.st_dev] = S_ISDIR(status.st_mode) ? path : directory_of(path);
    }
  }
  return 0;
}

int zrufsatr(ZRAPIH* api, const std::string& path, AttributeMask request, const ZRFATTR& values) {
  if (path.empty() || !request.without(Attribute::modified).empty()) {
    return fail(api, Error::bad_argument, set_site);
  }
  if (request.empty()) return 0;
  // UTIME_NOW sits in the nanoseconds and makes the seconds irrelevant. Both array entries get the
  // same value, so the access time changes along with the modification time.
  const timespec time = values.modified == -1 ? timespec{0, UTIME_NOW} : timespec{values.modified};
  const std::array times{time, time};
  if (::utimensat(AT_FDCWD, path.c_str(), times.data(), 0) == 0) return 0;
  return fail(api, set_error(errno), set_site);
}

namespace {

// The name that the mount table gives the file system on the device, without its directories: "vda"
// for /dev/vda, "tmpfs" for a tmpfs.
std::optional<std::string> mounted_name(dev_t device) {
  FILE* table = ::setmntent("/proc/self/mounts", "r");
  if (!table) return std::nullopt;
  std::optional<std::string> name;
  mntent entry{};
  std::array<char, 4096> buffer{};
  while (!name && ::getmntent_r(table, &entry, buffer.data(), buffer.size())) {
    struct stat mount_point {};
    // Mount points that cannot be examined are passed over, and the first one on the device ends
    // the search.
    if (::stat(entry.mnt_dir, &mount_point) == 0 && mount_point.st_dev == device) {
      const std::string_view source = entry.mnt_fsname;
      // Without a slash, npos + 1 wraps to 0 and "tmpfs" stays whole. /dev/nvme0n1p2 is cut to
      // "nvme0n".
      name = std::string(source.substr(source.rfind('/') + 1).substr(0, longest_device_name));
    }
  }
  ::endmntent(table);
  return name;
}

}  // namespace

int zrudgatr(ZRAPIH* api, dev_t device, Flags<DeviceItem> request, ZRFSINFO& answer) {
  answer = {.flags = request};
  if (request.has(DeviceItem::block_size)) answer.block_size = reported_block_size;
  // The block size is a constant, so asking for it alone succeeds even for a device never met.
  if (request.without(DeviceItem::block_size).empty()) return 0;

  const auto& directories = api->state.get<KnownDevices>().directories;
  const auto known = directories.find(device);
  struct statvfs status {};
  if (known == directories.end() || ::statvfs(known->second.c_str(), &status) != 0) {
    return fail(api, Error::bad_argument, device_site);
  }
  if (request.has(DeviceItem::free_bytes)) {
    // f_bavail counts units of f_frsize, not of the reported 512 bytes: 1000 units of 4096 make
    // 4096000.
    answer.free_bytes = capped(status.f_bavail * status.f_frsize);
  }
  if (request.has(DeviceItem::free_inodes)) answer.free_inodes = capped(status.f_favail);
  if (request.has(DeviceItem::name)) {
    auto name = mounted_name(device);
    if (!name) return fail(api, Error::bad_argument, device_site);
    answer.name = std::move(*name);
  }
  return 0;
}

}  // namespace orvex
