// Where accounts and groups are kept, and how their databases are opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/databases/database.h"

namespace server {

/// What a question about, or a change to, accounts and groups comes to.
enum class Answer : int {
  yes = 0,
  no = -1,
  wrong_password = 1,
  unavailable = 2,  ///< There is no database or, where one is needed, no such login.
};

inline Answer yes_if(bool condition) { return condition ? Answer::yes : Answer::no; }

/// Password hashes are for the owner's eyes only.
inline constexpr Database::Layout account_layout{.block_size = 4096, .permissions = 0600};

inline constexpr std::string_view group_file_prefix = "kvo-group-";
inline constexpr std::string_view group_file_suffix = "-db";

/// The installation that holds the accounts: `AVERINHOME`, else "/kvo".
std::string getHome();
/// The path of the account database.
std::string dbName();
/// The path of a group's database.
std::string grpdbName(const std::string& group);

/// Open the account database and a group's, for those who may change them. A database that another
/// process holds is waited for, up to 50 seconds.
std::optional<Database> gdbmOpen(Database::Mode mode);
std::optional<Database> grpgdbmOpen(const std::string& group, Database::Mode mode);

}  // namespace server
