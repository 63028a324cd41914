/*
 * Exercises accounts and groups together against real gdbm files in a scratch directory. The
 * fixture points AVERINHOME at that directory, so the code under test finds its databases and
 * access file there. Most records go in through store_login, while raw ones are written past the
 * encoder to fix the stored byte layout and to plant a record of the wrong size.
 */
#include "server/databases/accounts.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "server/databases/groups.h"
#include "tests/support/scratch.h"

namespace server {
namespace {

using testing::UnorderedElementsAre;

// What `crypt` makes of "password" under the salt "ab".
const std::string known_hash = "abJnggxhB/yWI";

class Accounts : public testing::Test {
 protected:
  // The databases live in "text", which opening one does not create.
  Accounts() { home.make_directory("text"); }

  // Writes bytes as they are, so a test can store what Account::encode would not produce.
  static void store_raw(const std::string& login, const std::string& record) {
    ASSERT_TRUE(gdbmOpen(Database::Mode::write_or_create)->replace(login, record));
  }

  test::ScratchDirectory home;
  // Declared after home because its initializer uses home's path. Destruction runs the other way,
  // so the variable is restored before the directory goes.
  test::ScopedVariable variable{"AVERINHOME", home.path()};
};

TEST_F(Accounts, APasswordIsCheckedAgainstItsHash) {
  EXPECT_EQ(verify_login_noupdate("ann", "password"), Answer::unavailable);
  ASSERT_EQ(store_login("ann", {.password_hash = known_hash}), Answer::yes);
  store_login("locked", {.password_hash = "*0"});
  store_login("blank", {});
  // The hash and its zero byte make 14 bytes, far from a full record, so decode refuses it.
  store_raw("short", known_hash + '\0');

  EXPECT_EQ(verify_login_noupdate("ann", "password"), Answer::yes);
  EXPECT_EQ(verify_login_noupdate("ann", "passwore"), Answer::wrong_password);
  // Neither "*0" nor an empty hash is a usable salt. Even an empty password must fail against
  // them.
  EXPECT_EQ(verify_login_noupdate("locked", ""), Answer::wrong_password);
  EXPECT_EQ(verify_login_noupdate("blank", ""), Answer::wrong_password);
  for (const auto* login : {"bob", "short", ""}) {
    EXPECT_EQ(verify_login_noupdate(login, "password"), Answer::unavailable) << login;
  }
  using std::filesystem::perms;
  // The file holds password hashes, so nobody but its owner may read it.
  EXPECT_EQ(std::filesystem::status(dbName()).permissions(),
            perms::owner_read | perms::owner_write);
}

TEST_F(Accounts, ALoginIsRecordedAndForeignFieldsAreKept) {
  // Filling the whole record with 0x55 makes any byte that encoding disturbs show up in the
  // comparison below.
  std::string record(2664, '\x55');
  record.replace(0, 14, known_hash + '\0');
  record.replace(830, 4, "a@b\0", 4);
  // Three little-endian numbers: a login count of 255, verified 1 and valid 0.
  record.replace(912, 12, "\xFF\0\0\0\1\0\0\0\0\0\0\0", 12);
  store_raw("ann", record);
  const test::ScopedVariable host("REMOTE_HOST", "far");

  EXPECT_EQ(verify_login("ann", "wrong"), Answer::wrong_password);
  EXPECT_EQ(verify_login("ann", "password"), Answer::yes);

  const auto after = gdbmOpen(Database::Mode::read)->fetch("ann").value();
  EXPECT_NEAR(fetch_login("ann")->last_login_time, std::time(nullptr), 600);
  // The failed attempt did not count, so 255 becomes 256. The carry into the second byte also
  // proves the byte order.
  record.replace(912, 2, "\0\1", 2);
  // The login time cannot be known beforehand, so it is copied from the result; the check against
  // the clock above covers it.
  record.replace(932, 4, after, 932, 4);
  record.replace(964, 4, "far\0", 4);
  EXPECT_EQ(after, record);
  EXPECT_EQ(kvopw_email("ann"), "a@b");
  EXPECT_EQ(kvo_user_verified("ann"), Answer::yes);
  EXPECT_EQ(kvo_user_valid("ann"), Answer::no);
  EXPECT_EQ(kvo_user_valid("bob"), Answer::unavailable);
}

TEST_F(Accounts, SaltsDifferWithinOneSecond) {
  std::set<std::string> hashes;
  for (int i = 0; i < 8; ++i) hashes.insert(crypt_password("secret").value());
  // One differing salt is enough. Asking for eight distinct hashes could fail by chance.
  EXPECT_GT(hashes.size(), 1);
  store_login("ann", {.password_hash = *hashes.begin()});
  EXPECT_EQ(verify_login_noupdate("ann", "secret"), Answer::yes);
  EXPECT_EQ(to64(2 + 63 * 64, 3), "0z.");
}

TEST_F(Accounts, AChangeWaitsForTheDatabaseButTheServersCheckDoesNot) {
  store_login("ann", {.password_hash = known_hash});
  auto holder = gdbmOpen(Database::Mode::write);
  // This store cannot finish while holder has the file open for writing.
  std::thread change([] { EXPECT_EQ(store_login("bob", {}), Answer::yes); });
  EXPECT_EQ(verify_login_noupdate("ann", "password"), Answer::unavailable);
  // Must come before the join, because the thread needs the file that holder keeps locked.
  holder.reset();
  change.join();
  EXPECT_EQ(login_exists("bob"), Answer::yes);
}

TEST_F(Accounts, GroupsHoldMembersUntilTheirAccountsGo) {
  EXPECT_EQ(add_login_to_group("ann", "a"), Answer::unavailable);
  EXPECT_EQ(store_group("a"), Answer::yes);
  EXPECT_EQ(store_group("bc"), Answer::yes);
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(home.path("text/kvo-group-a-db")).permissions(),
            perms::owner_read | perms::owner_write);
  // Two names that allGroups must pass over: one has text after the suffix, and in the other
  // prefix and suffix would have to share a dash.
  home.write("text/kvo-group-x-db.old", "");
  home.write("text/kvo-group-db", "");
  EXPECT_THAT(allGroups(), UnorderedElementsAre("a", "bc"));

  store_login("ann", {});
  EXPECT_EQ(add_login_to_group("ann", "a"), Answer::yes);
  EXPECT_EQ(add_login_to_group("ann", "a"), Answer::no);
  EXPECT_EQ(store_group("a"), Answer::no);
  std::ostringstream listing;
  EXPECT_EQ(list_group_members("a", listing), Answer::yes);
  EXPECT_EQ(listing.str(), "Group a\n---------------------------------\nann\n");

  EXPECT_EQ(delete_login("ann"), Answer::yes);
  // The record is gone by now, so the removal fails and the answer is no.
  EXPECT_EQ(delete_login("ann"), Answer::no);
  EXPECT_EQ(login_in_group("ann", "a"), Answer::no);
  EXPECT_EQ(delete_group("a"), Answer::yes);
  EXPECT_EQ(valid_group("a"), Answer::no);
  EXPECT_EQ(valid_group("bc"), Answer::yes);
}

TEST_F(Accounts, TheAccessFileDemandsStatusAndMembership) {
  store_login("ann", {.valid = 1});
  store_group("staff");
  add_login_to_group("ann", "staff");
  std::ostringstream messages;
  // The account exists but the access file does not, which refuses the login and leaves a message.
  EXPECT_EQ(checkAccessFile("ann", messages), Answer::no);
  EXPECT_EQ(messages.str(), "Could not open " + home.path("etc/kvo-pw-access") + "\n");

  // The first case shows that a comment line demands nothing. In the last one the group has no
  // database, which counts as not being a member.
  const std::pair<const char*, Answer> cases[] = {
      {"# none\nrequire status valid\nrequire group staff\n", Answer::yes},
      {"require group staff\nrequire status verified\n", Answer::no},
      {"require group other", Answer::no}};
  for (const auto& [rules, answer] : cases) {
    home.write("etc/kvo-pw-access", rules);
    EXPECT_EQ(checkAccessFile("ann", messages), answer) << rules;
  }
  home.write("etc/kvo-pw-access", "");
  // Even without rules, a login that has no account is refused.
  EXPECT_EQ(checkAccessFile("bob", messages), Answer::no);
}

}  // namespace
}  // namespace server
