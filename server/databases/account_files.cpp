#include "server/databases/account_files.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/environment.h"

namespace server {
namespace {

constexpr int open_attempts = 50;

std::optional<Database> open_patiently(const std::string& path, Database::Mode mode) {
  const bool must_exist = mode == Database::Mode::read || mode == Database::Mode::write;
  if (must_exist && ::access(path.c_str(), W_OK) != 0) return std::nullopt;
  for (int attempt = 1;; ++attempt) {
    auto database = Database::open(path, mode, account_layout);
    if (database || !Database::was_locked() || attempt == open_attempts) return database;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace

std::string getHome() { return platform::environment("AVERINHOME").value_or("/kvo"); }

std::string dbName() { return getHome() + "/text/kvo-passwd-db"; }

std::string grpdbName(const std::string& group) {
  return (getHome() + "/text/").append(group_file_prefix).append(group).append(group_file_suffix);
}

std::optional<Database> gdbmOpen(Database::Mode mode) { return open_patiently(dbName(), mode); }

std::optional<Database> grpgdbmOpen(const std::string& group, Database::Mode mode) {
  return open_patiently(grpdbName(group), mode);
}

}  // namespace server
