// An account record has 2664 bytes. Numbers are little-endian and texts end with a zero byte; what
// is not shown belongs to other programs.
//
//     0    14 bytes  password hash
//   830    82 bytes  e-mail address
//   912     4 bytes  number of logins
//   916     4 bytes  verified flag
//   920     4 bytes  valid flag
//   932     4 bytes  time of the last login
//   964  1700 bytes  host of the last login
#include "server/databases/account_record.h"

#include "platform/bytes.h"

namespace server {
namespace {

constexpr std::size_t record_size = 2664;

struct Field {
  std::size_t offset;
  std::size_t width;
};

constexpr Field hash_field{0, 14};
constexpr Field email_field{830, 82};
constexpr Field count_field{912, 4};
constexpr Field verified_field{916, 4};
constexpr Field valid_field{920, 4};
constexpr Field time_field{932, 4};
constexpr Field host_field{964, 1700};

}  // namespace

std::optional<Account> Account::decode(std::string_view record) {
  if (record.size() != record_size) return std::nullopt;
  platform::ByteReader in(platform::bytes_of(record), platform::ByteOrder::little);
  const auto text = [&in](Field field) {
    in.seek(field.offset);
    return std::string(in.padded_text(field.width));
  };
  const auto number = [&in](Field field) {
    in.seek(field.offset);
    return in.u32();
  };
  return Account{.password_hash = text(hash_field),
                 .email = text(email_field),
                 .login_count = number(count_field),
                 .verified = static_cast<int>(number(verified_field)),
                 .valid = static_cast<int>(number(valid_field)),
                 .last_login_time = number(time_field),
                 .last_login_host = text(host_field),
                 .stored = std::string(record)};
}

std::string Account::encode() const {
  platform::Bytes record(stored.begin(), stored.end());
  record.resize(record_size);
  const auto place = [&record](Field field) {
    return platform::ByteSpan(record).subspan(field.offset, field.width);
  };
  const auto text = [&place](Field field, std::string_view value) {
    *std::ranges::copy(value.substr(0, field.width - 1), place(field).begin()).out = 0;
  };
  const auto number = [&place](Field field, std::uint32_t value) {
    platform::store_number(place(field), value, platform::ByteOrder::little);
  };
  text(hash_field, password_hash);
  text(email_field, email);
  number(count_field, login_count);
  number(verified_field, verified);
  number(valid_field, valid);
  number(time_field, last_login_time);
  text(host_field, last_login_host);
  return std::string(platform::text_of(record));
}

}  // namespace server
