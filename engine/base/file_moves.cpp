/*
 * Moves and copies files, and makes and lists directories. A move tries a rename first; between
 * file systems it sets the old target aside, copies through zrufcp and removes the source, undoing
 * these steps on failure. MoveResult tells which side failed and the error state tells why.
 * Looking at a target that does not exist yet leaves not_found in that state even when the
 * operation then succeeds.
 */
#include "engine/base/file_moves.h"

#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

#include "engine/base/file_attributes.h"
#include "engine/base/file_system.h"
#include "engine/base/format.h"
#include "engine/base/paths.h"
#include "engine/base/record_file.h"

namespace orvex {
namespace {

constexpr Site copy_site{487};
constexpr Site move_site{490};
constexpr Site open_directory_site{621};
constexpr Site make_directory_site{634};

constexpr std::size_t copy_block_size = 65536;
constexpr mode_t permission_bits = 0777;
constexpr mode_t execute_bits = 0111;

using enum MoveResult;

MoveResult problem(ZRAPIH* api, MoveResult result, Error error, Site who) {
  zreserr(api, error, who);
  return result;
}

enum class Presence { suitable, missing, unsuitable };

// Whether a path is of the wanted kind with the wanted access; the error says why not.
Presence examine(ZRAPIH* api, const std::string& path, Attribute kind, AttributeMask access) {
  ZRFATTR found;
  if (zrufgatr(api, path, no_slot, access | kind, found) != 0) {
    return zregerr(api) == Error::not_found ? Presence::missing : Presence::unsuitable;
  }
  if (found.flags.has(access | kind)) return Presence::suitable;
  // The kind decides first: a directory where a file is wanted gives wrong_kind, whatever its
  // access.
  zreserr(api, found.flags.has(kind) ? Error::no_access : Error::wrong_kind, move_site);
  return Presence::unsuitable;
}

bool make_directories_for(ZRAPIH* api, const std::string& target) {
  // The way to a directory that is there need not be readable.
  if (examine(api, directory_of(target), Attribute::directory, {}) == Presence::suitable)
    return true;
  // Starting at 1 skips the root's slash, and the part after the last slash is the file, so it is
  // not made: /a/b/c looks at /a, then /a/b. Directories already made stay if a later one fails.
  for (auto slash = target.find('/', 1); slash != target.npos;
       slash = target.find('/', slash + 1)) {
    const std::string directory = target.substr(0, slash);
    const Presence presence =
        examine(api, directory, Attribute::directory, Attribute::readable | Attribute::executable);
    if (presence == Presence::unsuitable) return false;
    if (presence == Presence::missing && zrumkdir(api, directory) != 0) return false;
  }
  return true;
}

bool has_room_for(ZRAPIH* api, const std::string& path, off_t size) {
  const ErrorKeeper keeper(api);
  ZRFATTR file;
  ZRFSINFO device;
  // A question that cannot be answered counts as room, and the keeper wipes its error. zrufgatr
  // must come first, because it makes the device known to zrudgatr.
  return zrufgatr(api, path, no_slot, Attribute::device, file) != 0 ||
         zrudgatr(api, file.device, DeviceItem::free_bytes, device) != 0 ||
         device.free_bytes >= size;
}

MoveResult copy_data(const RecordFile& from, const RecordFile& to) {
  Bytes block(copy_block_size);
  for (;;) {
    const int count = from.read(current_offset, block);
    if (count <= 0) return count == 0 ? done : source_problem;
    // The last block is usually short, so only the bytes just read are written.
    if (!to.write(current_offset, ByteView(block).first(count))) return target_problem;
  }
}

MoveResult write_copy(const RecordFile& from, const struct stat& source, const std::string& target,
                      bool is_new) {
  ZRAPIH* api = from.api();
  // Keeps the new file from ever having permissions that the source lacks: 0640 gives the mask
  // 0137. The mask belongs to the whole process, so it is put back before any return.
  const mode_t usual_mask = ::umask(~source.st_mode & permission_bits);
  auto to = RecordFile::open(api, target, Open::write | Open::truncate | Open::close_on_exec);
  ::umask(usual_mask);
  if (!to) {
    const Error error = zregerr(api) == Error::not_found ? Error::not_found : Error::no_access;
    return problem(api, target_problem, error, copy_site);
  }
  // The device is found through the target's path, which for a new file exists only after the
  // open.
  if (is_new && !has_room_for(api, target, source.st_size)) {
    return problem(api, other_problem, Error::no_space, copy_site);
  }
  if (const MoveResult result = copy_data(from, to); result != done) return result;

  const int descriptor = zrrftofd(api, to.slot());
  // A mask can only take permissions away, so execute bits are added here. An existing target
  // keeps its mode.
  if (is_new && (source.st_mode & execute_bits))
    ::fchmod(descriptor, source.st_mode & permission_bits);
  // Only root may give a file away.
  std::ignore = ::fchown(descriptor, source.st_uid, source.st_gid);
  // Closing can be the first call to report a delayed write error, so its failure fails the copy.
  return to.close() ? done : problem(api, target_problem, Error::cannot_write, copy_site);
}

// The old target waits under another name until its replacement is whole.
MoveResult move_by_copy(ZRAPIH* api, const std::string& source, const std::string& target,
                        bool target_exists, Flags<Copy> how) {
  constexpr int process_digits = 6;
  FileSystem& files = file_system(api);
  // Staying in the target's directory keeps both renames within one file system. Process 1234 uses
  // the name 001234.
  const std::string aside =
      joined_path(directory_of(target), zrfmtl(::getpid(), Padding::zeros, process_digits));
  // A rename would silently replace a file that already has the name, hence the check before it.
  if (target_exists && (::access(aside.c_str(), F_OK) == 0 || files.rename(target, aside) != 0)) {
    return problem(api, target_problem, Error::no_access, move_site);
  }
  // Removes what a failed copy may have left, then gives the old target its name back. If that
  // fails, target_problem replaces the first result.
  const auto put_back = [&](MoveResult result) {
    files.unlink(target);
    const bool restored = !target_exists || files.rename(aside, target) == 0;
    return restored ? result : problem(api, target_problem, Error::no_access, move_site);
  };
  if (const MoveResult result = zrufcp(api, source, target, how); result != done) {
    return put_back(result);
  }
  // A copy whose source stays is no move, and a caller that cleans up after a failed one knows
  // nothing of the copy.
  if (files.unlink(source) != 0) {
    return put_back(problem(api, source_problem, Error::cannot_remove, move_site));
  }
  if (target_exists) files.unlink(aside);
  return done;
}

}  // namespace

MoveResult zrufmv(ZRAPIH* api, const std::string& source, const std::string& target,
                  Flags<Copy> how) {
  if (source == target) return problem(api, other_problem, Error::bad_argument, move_site);
  if (examine(api, source, Attribute::regular, Attribute::readable) != Presence::suitable) {
    return source_problem;
  }
  // A rename needs no write permission on the file it replaces, so a read-only target has to be
  // refused here.
  const Presence old = examine(api, target, Attribute::regular, Attribute::writable);
  if (old == Presence::unsuitable) return target_problem;
  if (how.has(Copy::make_directories) && !make_directories_for(api, target)) return target_problem;

  if (file_system(api).rename(source, target) == 0) return done;
  if (errno == EXDEV) return move_by_copy(api, source, target, old == Presence::suitable, how);
  zresall(api, errno == ENOSPC ? Error::no_space : Error::system_call, errno, move_site);
  return other_problem;
}

MoveResult zrufcp(ZRAPIH* api, const std::string& source, const std::string& target,
                  Flags<Copy> how) {
  if (source == target) return problem(api, other_problem, Error::bad_argument, copy_site);
  ZRFATTR old;
  bool exists = zrufgatr(api, target, no_slot, Attribute::device | Attribute::modified, old) == 0;
  if (!exists && zregerr(api) != Error::not_found) return target_problem;

  const auto from = RecordFile::open(api, source, Open::read | Open::close_on_exec);
  struct stat status {};
  if (!from || ::fstat(zrrftofd(api, from.slot()), &status) != 0) return source_problem;
  // Links or another spelling can lead to the same file, which the comparison of names misses.
  // Opening the target truncates it, so the source would be emptied before it was read.
  if (exists && old.device == status.st_dev && old.inode == status.st_ino) {
    return problem(api, other_problem, Error::bad_argument, copy_site);
  }
  // Equal times pass: a target of time 200 refuses a source of 199 but accepts one of 200.
  if (exists && how.has(Copy::only_if_not_older) && status.st_mtime < old.modified) {
    return problem(api, source_problem, Error::contents_differ, copy_site);
  }
  // Once deleted, the target counts as new for write_copy; if the deletion fails, the existing
  // file is overwritten.
  if (exists && how.has(Copy::remove_target_first)) exists = zrrfdel(api, target) != 0;
  if (how.has(Copy::make_directories) && !make_directories_for(api, target)) return target_problem;

  const MoveResult result = write_copy(from, status, target, !exists);
  // Comes after the target is closed, since writing would change the time again. Failing to set it
  // does not fail the copy.
  if (result == done && how.has(Copy::keep_time)) {
    zrufsatr(api, target, Attribute::modified, {.modified = status.st_mtime});
  }
  return result;
}

// The umask narrows the mode. A directory that is already there is a failure, with EEXIST as the
// sub-error.
int zrumkdir(ZRAPIH* api, const std::string& directory) {
  if (::mkdir(directory.c_str(), permission_bits) == 0) return 0;
  return fail(api, Error::system_call, errno, make_directory_site);
}

Directory zrudio(const std::string& path) {
  Directory directory(::opendir(path.c_str()));
  // With no context passed in, the error goes to the global one, or nowhere if that is null; the
  // empty result still shows the failure.
  if (!directory && zrgapih) {
    const Error error = errno == ENOMEM                       ? Error::no_memory
                        : errno == ENOENT || errno == ENOTDIR ? Error::not_found
                                                              : Error::no_access;
    zreserr(zrgapih, error, open_directory_site);
  }
  return directory;
}

int zrudir(const Directory& directory, DirectoryEntry& entry) {
  const dirent* found = ::readdir(directory.get());
  // The end of the directory and a read error both give -1.
  if (!found) return -1;
  entry = {found->d_ino, found->d_name};
  return 0;
}

}  // namespace orvex
