// The stored record of one account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

struct Account {
  std::string password_hash;
  std::string email;
  std::uint32_t login_count = 0;
  int verified = 0;  ///< 1: verified.
  int valid = 0;     ///< 1: valid.
  std::uint32_t last_login_time = 0;
  std::string last_login_host;
  /// The record as it was read. Other programs keep fields in it, which encoding preserves.
  std::string stored;

  /// Nothing for a value of the wrong size.
  static std::optional<Account> decode(std::string_view record);
  std::string encode() const;
};

}  // namespace server
