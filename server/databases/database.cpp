/*
 * Wraps gdbm so that callers deal in strings and optionals instead of raw datums. Arguments are
 * lent to the library without a copy, and results it allocates are copied into strings and freed.
 * The handle closes with its Database object, which also ends the lock on the file.
 */
#include "server/databases/database.h"

#include <cstdlib>

namespace server {
namespace {

// The datum points into the caller's bytes, which must outlive the gdbm call. The cast is needed
// because datum has no const pointer.
datum lent(std::string_view bytes) {
  // A null pointer is an error to gdbm, even with a size of zero.
  return {const_cast<char*>(bytes.empty() ? "" : bytes.data()), static_cast<int>(bytes.size())};
}

std::optional<std::string> taken(datum allocated) {
  if (allocated.dptr == nullptr) return std::nullopt;
  // Frees the library's memory even if building the string throws.
  const std::unique_ptr<char, decltype(&std::free)> owner(allocated.dptr, &std::free);
  return std::string(allocated.dptr, allocated.dsize);
}

}  // namespace

std::optional<Database> Database::open(const std::string& path, Mode mode, Layout layout) {
  GDBM_FILE file = gdbm_open(path.c_str(), layout.block_size, static_cast<int>(mode) | GDBM_CLOEXEC,
                             static_cast<int>(layout.permissions), nullptr);
  if (file == nullptr) return std::nullopt;
  return Database(file);
}

// Looks at gdbm's last error, so ask before another gdbm call replaces it.
bool Database::was_locked() {
  return gdbm_errno == GDBM_CANT_BE_READER || gdbm_errno == GDBM_CANT_BE_WRITER;
}

std::optional<std::string> Database::fetch(std::string_view key) const {
  return taken(gdbm_fetch(file_.get(), lent(key)));
}

bool Database::contains(std::string_view key) const {
  return gdbm_exists(file_.get(), lent(key)) != 0;
}

std::vector<std::string> Database::keys() const {
  std::vector<std::string> keys;
  // gdbm finds the next key from the previous one, so the last key stored serves as the cursor.
  for (auto key = taken(gdbm_firstkey(file_.get())); key;
       key = taken(gdbm_nextkey(file_.get(), lent(keys.back())))) {
    keys.push_back(*key);
  }
  return keys;
}

Database::Stored Database::insert(std::string_view key, std::string_view value) {
  const int result = gdbm_store(file_.get(), lent(key), lent(value), GDBM_INSERT);
  if (result < 0) return Stored::failed;
  // With GDBM_INSERT a positive result means that the key exists and its old value was kept.
  return result == 0 ? Stored::done : Stored::key_taken;
}

bool Database::replace(std::string_view key, std::string_view value) {
  return gdbm_store(file_.get(), lent(key), lent(value), GDBM_REPLACE) == 0;
}

bool Database::remove(std::string_view key) { return gdbm_delete(file_.get(), lent(key)) == 0; }

bool Database::flush() { return gdbm_sync(file_.get()) == 0; }

}  // namespace server
