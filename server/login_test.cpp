/*
 * Logs in to a running server under different options and checks who gets in, what is withheld
 * from the others and what reaches the log. The fixture sets up an account, a greeting and a
 * document, so an empty answer means a refusal and not missing data. Each test starts the server
 * itself, because the options differ.
 */
#include <gmock/gmock.h>

#include "server/protocol/base64.h"
#include "server/session_log.h"
#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"

namespace {

using namespace okv;
using testing::HasSubstr;
using testing::IsEmpty;

class Login : public testing::Test {
 protected:
  Login() {
    server.admin({"passwd", "ann"}, "s3cret\n");
    server.home.write("text/KVGreeting", "Welcome");
    server.home.write("data/bugs/one", "text");
  }

  static int log_in(test::TestClient& client, std::string user, std::string_view password) {
    // The password is encoded as a client sends it. The return value is the session key, or a
    // negative number for a refusal.
    return client.call(OKVPROC_START, okv_start{std::move(user), uuencode(password), 0, 0, 1});
  }

  // Goes through the requests with a key that was not granted; each must give an empty or refusing
  // answer, and even the literal terms stay empty.
  static void expect_nothing_given_out(test::TestClient& client) {
    EXPECT_EQ(client.call(RELOAD_CNAMES), 0);
    const auto dataset = client.call<okv_dataset>(OKVPROC_GET_DATASET);
    EXPECT_EQ(dataset.status, 0);
    EXPECT_THAT(dataset.datasets, IsEmpty());
    EXPECT_EQ(client.call<okv_comments>(OKVPROC_STARTMSG).length, 0);
    EXPECT_THAT(client.call<okv_literals>(OKVPROC_GET_LITERALS).terms, IsEmpty());
    EXPECT_EQ(client.start_search({}, "query"), SearchStart::wrong_key);
    EXPECT_EQ(client.open("bugs", "one").status, DocumentStatus::refused);
  }

  test::TestServer server;
};

TEST_F(Login, NeedsTheRightPasswordFromAListedHost) {
  server.start({"-l", "-a", "-d", "-L"});
  test::TestClient client;
  // A wrong password and an unknown user give the same -1. With the right password the host check
  // is reached, and it gives -3 because there is no list yet.
  EXPECT_EQ(log_in(client, "ann", "wr0ng"), -1);
  EXPECT_EQ(log_in(client, "bob", "s3cret"), -1);
  EXPECT_EQ(log_in(client, "ann", "s3cret"), -3);
  server.home.write("text/rpcusers", "#127.0.0.1\n127.0.0.10\n127.0.0\n");
  EXPECT_EQ(log_in(client, "ann", "s3cret"), -3);
  EXPECT_THAT(server.log(), IsEmpty());

  server.home.write("text/rpcusers", "\n10.1.2.3\n127.0.0.1 this machine\n");
  client.key = log_in(client, "ann", "s3cret");
  ASSERT_GE(client.key, 0);
  // A failed attempt on the same connection must not end the session that is open; the requests
  // below still use its key.
  EXPECT_EQ(log_in(client, "ann", "wr0ng"), -1);
  EXPECT_EQ(client.call<okv_dataset>(OKVPROC_GET_DATASET).status, 1);
  EXPECT_EQ(client.call<okv_comments>(OKVPROC_STARTMSG).text, "Welcome");
  EXPECT_EQ(client.fetch("bugs", "one"), "text");

  // Keys are easy to guess, so the right one is worth nothing without a login.
  test::TestClient intruder;
  // One above the granted key is the very key that the next login gets, as the last check of this
  // block shows, so the guess is right and still opens nothing.
  intruder.key = client.key + 1;
  expect_nothing_given_out(intruder);
  EXPECT_EQ(log_in(intruder, "ann", "s3cret"), intruder.key);

  const auto records = server.output() + server.log();
  // Proves that the debugging line was written, so the missing passwords below are not just the
  // result of empty records.
  EXPECT_THAT(records, HasSubstr("user ann, result 1"));
  for (const auto* password : {"s3cret", "wr0ng"}) {
    EXPECT_THAT(records, Not(AnyOf(HasSubstr(password), HasSubstr(uuencode(password)))));
  }
}

TEST_F(Login, TheHostCheckAloneAlsoGuardsTheSite) {
  server.start({"-a"});
  test::TestClient client;
  // Without the option -l the same objection is -2, not the -3 seen above.
  EXPECT_EQ(log_in(client, "anyone", ""), -2);
  expect_nothing_given_out(client);
}

TEST_F(Login, ClientsCannotForgeLogLines) {
  server.home.write("data/bugs/a\nb|c", "text");
  server.start({"-L"});
  test::TestClient client;
  // The bar and the line break in the user name each become a space in the log. In the query
  // below, the carriage return and newline give two spaces, while the escape character stays.
  client.key = log_in(client, "x|y\nADIEU", "");
  client.call(RELOAD_CNAMES);
  client.search({"bugs"}, "\033[t a\r\nHELLO|b");
  client.fetch("bugs", "a\nb|c");
  EXPECT_THAT(server.log(), AllOf(HasSubstr("|x y ADIEU@"), HasSubstr("|\033[t a  HELLO b|"),
                                  HasSubstr("/a b c\n")));
  // The collection has no index, so the search failed, and says so in a line of its own.
  EXPECT_THAT(server.log(), HasSubstr("|1|1|bugs\n"));
  // A line break let through from the user, the query or the file name would raise this count.
  EXPECT_EQ(std::ranges::count(server.log(), '\n'), 5);
}

TEST(SessionLog, CountsYearsFrom1900) {
  // The year 101 stands for 2001 and is written with three digits, followed by two each for month,
  // day, hour and minute: 101 01 01 00 00. The month is left at 0 and is written as 01.
  std::tm new_year{.tm_mday = 1, .tm_year = 101, .tm_isdst = -1};
  EXPECT_EQ(server::log_timestamp(std::mktime(&new_year)), "10101010000");
}

}  // namespace
