// The users who may log in. The account database maps a login name to its record.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "server/databases/account_files.h"
#include "server/databases/account_record.h"

namespace server {

/// The server's check: it needs no right to write and never waits.
Answer verify_login_noupdate(const std::string& login, const std::string& password);
/// Also records a successful login in the account.
Answer verify_login(const std::string& login, const std::string& password);

std::optional<Account> fetch_login(const std::string& login);
/// Creates the database if need be.
Answer store_login(const std::string& login, const Account& account);
/// Also takes the login out of every group.
Answer delete_login(const std::string& login);
Answer login_exists(const std::string& login);

/// The account's flags, and its e-mail address (empty for an unknown login).
Answer kvo_user_verified(const std::string& login);
Answer kvo_user_valid(const std::string& login);
std::string kvopw_email(const std::string& login);

/// Whether the login meets every "require" line of `etc/kvo-pw-access`.
Answer checkAccessFile(const std::string& login, std::ostream& messages);

/// The hash under a new random salt. Only the password's first 8 characters count.
std::optional<std::string> crypt_password(const std::string& password);
/// Salt characters for `value`, six bits each, the low bits first.
std::string to64(std::uint32_t value, int count);

}  // namespace server
