// An open gdbm file: a table of byte strings that one writer or several readers may hold.
#pragma once

#include <gdbm.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class Database {
 public:
  enum class Mode {
    read = GDBM_READER,
    write = GDBM_WRITER,
    write_or_create = GDBM_WRCREAT,
    create_empty = GDBM_NEWDB,
  };
  /// What a new file gets.
  struct Layout {
    int block_size;
    mode_t permissions;
  };
  enum class Stored { done, key_taken, failed };

  /// Fails at once when another process holds the file.
  static std::optional<Database> open(const std::string& path, Mode mode, Layout layout);
  /// Whether that is why `open` has just failed.
  static bool was_locked();

  std::optional<std::string> fetch(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::vector<std::string> keys() const;

  Stored insert(std::string_view key, std::string_view value);
  bool replace(std::string_view key, std::string_view value);
  bool remove(std::string_view key);

  /// False when the changes could not be brought to the disk.
  bool flush();

 private:
  struct Close {
    void operator()(GDBM_FILE file) const { gdbm_close(file); }
  };

  explicit Database(GDBM_FILE file) : file_(file) {}

  std::unique_ptr<gdbm_file_info, Close> file_;
};

}  // namespace server
