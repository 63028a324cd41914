/*
 * Checks passwords and maintains the records behind them. Functions that need a record open the
 * account database for the length of the call and decode what lies under the login name. A missing
 * database, an unknown login and an undecodable record all become an empty optional, which the
 * password checks report as unavailable. New hashes get a random salt, and a later check takes
 * that salt from the stored hash.
 */
#include "server/databases/accounts.h"

#include <crypt.h>
#include <sys/random.h>

#include <ctime>
#include <ostream>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"
#include "server/databases/groups.h"

namespace server {
namespace {

using Mode = Database::Mode;

// With a stored hash as the salt, crypt reads its setting from the front of that hash, so the
// right password yields the same string again.
std::optional<std::string> hashed(const std::string& password, const std::string& salt) {
  const char* hash = ::crypt(password.c_str(), salt.c_str());
  // A hash that begins with '*' is the library's way to say that the salt is unusable.
  if (hash == nullptr || hash[0] == '*') return std::nullopt;
  // The return type makes this a copy, which is needed because the next crypt call overwrites the
  // buffer.
  return hash;
}

std::optional<Account> account_in(const std::optional<Database>& database,
                                  const std::string& login) {
  if (!database) return std::nullopt;
  // An unknown login turns into an empty record, whose size decode rejects.
  return Account::decode(database->fetch(login).value_or(""));
}

Answer check_password(const std::optional<Account>& account, const std::string& password) {
  if (!account) return Answer::unavailable;
  // An empty optional equals no string, so a stored hash that crypt refuses, such as "*0", matches
  // no password.
  const bool matches = hashed(password, account->password_hash) == account->password_hash;
  return matches ? Answer::yes : Answer::wrong_password;
}

bool meets(std::string_view rule, const std::string& login, const Account& account) {
  constexpr std::string_view require_group = "require group ";
  if (rule.starts_with("require status valid")) return account.valid != 0;
  if (rule.starts_with("require status verified")) return account.verified != 0;
  if (!rule.starts_with(require_group)) return true;
  // Any answer but yes fails the rule, so a group whose database cannot be opened admits nobody.
  return login_in_group(login, std::string(rule.substr(require_group.size()))) == Answer::yes;
}

}  // namespace

Answer verify_login_noupdate(const std::string& login, const std::string& password) {
  // Opens the file directly, since gdbmOpen would wait while a writer holds it.
  return check_password(account_in(Database::open(dbName(), Mode::read, account_layout), login),
                        password);
}

Answer verify_login(const std::string& login, const std::string& password) {
  auto database = gdbmOpen(Mode::write);
  auto account = account_in(database, login);
  const Answer answer = check_password(account, password);
  if (answer != Answer::yes) return answer;
  // A yes proves that both database and account hold a value, so neither is tested again below.
  account->last_login_time = static_cast<std::uint32_t>(std::time(nullptr));
  ++account->login_count;
  if (const auto host = platform::environment("REMOTE_HOST")) account->last_login_host = *host;
  database->replace(login, account->encode());
  return Answer::yes;
}

std::optional<Account> fetch_login(const std::string& login) {
  return account_in(gdbmOpen(Mode::read), login);
}

Answer store_login(const std::string& login, const Account& account) {
  auto database = gdbmOpen(Mode::write_or_create);
  if (!database) return Answer::unavailable;
  return yes_if(database->replace(login, account.encode()) && database->flush());
}

Answer delete_login(const std::string& login) {
  auto database = gdbmOpen(Mode::write);
  if (!database) return Answer::unavailable;
  const bool deleted = database->remove(login) && database->flush();
  // Runs even if the account was not there, which clears leftover memberships. The answer speaks
  // of the account alone.
  for (const auto& group : allGroups()) delete_login_from_group(login, group);
  return yes_if(deleted);
}

Answer login_exists(const std::string& login) {
  if (login.empty()) return Answer::no;
  const auto database = gdbmOpen(Mode::read);
  return database ? yes_if(account_in(database, login).has_value()) : Answer::unavailable;
}

Answer kvo_user_verified(const std::string& login) {
  const auto account = fetch_login(login);
  return account ? yes_if(account->verified == 1) : Answer::unavailable;
}

Answer kvo_user_valid(const std::string& login) {
  const auto account = fetch_login(login);
  return account ? yes_if(account->valid == 1) : Answer::unavailable;
}

std::string kvopw_email(const std::string& login) {
  return fetch_login(login).value_or(Account{}).email;
}

Answer checkAccessFile(const std::string& login, std::ostream& messages) {
  const auto account = fetch_login(login);
  if (!account) return Answer::no;
  const std::string path = getHome() + "/etc/kvo-pw-access";
  const auto rules = platform::read_file(path);
  if (!rules) {
    messages << "Could not open " << path << '\n';
    return Answer::no;
  }
  // Stops at the first unmet rule. An empty file sets no rules, so any login with an account
  // passes.
  return yes_if(std::ranges::all_of(platform::split(*rules, '\n'), [&](std::string_view rule) {
    return meets(rule, login, *account);
  }));
}

std::optional<std::string> crypt_password(const std::string& password) {
  constexpr int salt_length = 2;
  std::uint32_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random) return std::nullopt;
  // Two characters use up the low 12 bits of the random number, which makes 4096 possible salts.
  return hashed(password, to64(random, salt_length));
}

std::string to64(std::uint32_t value, int count) {
  constexpr std::string_view letters =
      "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string salt;
  // For 4034 and a count of 3, the remainders by 64 are 2, 63 and 0, which give "0z.".
  for (; count > 0; --count, value /= letters.size()) salt += letters[value % letters.size()];
  return salt;
}

}  // namespace server
