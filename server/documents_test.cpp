/*
 * Drives a running server through a test client and compares the documents and patches that arrive
 * with the bytes written to its directories. The fixture starts the server and logs in; the tests
 * then write files, pack them into an archive where needed, and open and fetch them. Several tests
 * cut or alter files between two requests, so the order of their steps is part of what they check.
 * Statuses are compared as plain numbers, since some are errno values.
 */
#include "server/documents.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "server/databases/database.h"
#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"

namespace {

using namespace okv;
using std::filesystem::resize_file;

// The size is also the seed, so calling it again with the same size gives the same bytes, and a
// test need not keep its copy to compare with.
std::string noise(std::size_t size) {
  std::minstd_rand random(size);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() >> 8);
  return bytes;
}

class Documents : public testing::Test {
 protected:
  Documents() {
    server.start({"-L"});
    client.emplace().log_in();
  }

  okv_doc_hunk next_hunk() { return client->call<okv_doc_hunk>(OKVPROC_GET_DOC_HUNK); }
  int status_of(std::string collection, std::string name) {
    return static_cast<int>(client->open(std::move(collection), std::move(name)).status);
  }
  // The plain files are removed once packed, so a later fetch can only be served from the archive.
  // Sorting fixes the order of the members, which the test of the cut archive needs. Running in
  // "data" makes the member names start with "bugs/".
  void pack_bugs() {
    platform::run_command(
        {.arguments = {"tar", "--remove-files", "--sort=name", "-cf", "bugs.tar", "bugs"},
         .directory = home.path("data")});
  }
  void archive_bugs() {
    pack_bugs();
    server.admin({"archive", "bugs"});
  }

  test::TestServer server;
  const test::ScratchDirectory& home = server.home;
  std::optional<test::TestClient> client;
};

TEST(HunkSize, ShrinksAsTheLinkSlows) {
  // Each limit is tested on both sides: 59 and 60, 199 and 200, 799 and 800.
  const std::pair<int, int> cases[] = {{-1, 102400}, {59, 102400}, {60, 10240}, {199, 10240},
                                       {200, 1024},  {799, 1024},  {800, 128}};
  for (const auto& [speed, size] : cases) EXPECT_EQ(server::hunksize(speed), size) << speed;
}

TEST_F(Documents, ComeInHunksAndThenStartOver) {
  home.write("data/bugs/odd", noise(257));
  home.write("data/bugs/even", noise(256));
  // Logging in again with a link speed of 800 brings the smallest hunks, 128 bytes.
  client->log_in(test::TestClient::Waiting::by_polling, 800);
  const auto document = client->open("bugs", "odd");
  EXPECT_THAT(document, testing::FieldsAre(DocumentStatus::ready, 257, 128, 3));
  // The fourth request goes back to hunk 0. For index 2, substr starts at 256 and gives the single
  // byte that is left.
  for (const int index : {0, 1, 2, 0}) {
    const auto hunk = next_hunk();
    EXPECT_EQ(hunk.index, index);
    EXPECT_EQ(platform::text_of(hunk.bytes), noise(257).substr(index * 128, 128));
  }
  // 256 bytes fill exactly two hunks, so this checks that no empty third one is counted.
  EXPECT_EQ(client->fetch("bugs", "even"), noise(256));
}

TEST_F(Documents, MembersAndPatchesArriveByteForByte) {
  home.write("data/bugs/docs/large", noise(250000));
  home.write("data/bugs/both", "plain");
  home.write("data/bugs/both.Z", "packed");
  home.write("data/bugs/void", "");
  archive_bugs();
  // This name holds the number too but not .tar.Z, so it must be passed over.
  home.write("patches/101234.README", "not the patch");
  home.write("patches/101234-02.tar.Z", noise(300001));

  EXPECT_EQ(client->fetch("**PATCHES**", "101234"), noise(300001));
  EXPECT_EQ(client->fetch("bugs", "docs/large"), noise(250000));
  EXPECT_EQ(client->fetch("bugs", "both"), "packed");
  EXPECT_THAT(server.log(), testing::EndsWith("/data/bugs.tar(bugs/both.Z)\n"));
  // An empty member is told apart from a missing one: -9 here, -3 below.
  EXPECT_EQ(status_of("bugs", "void"), -9);
  EXPECT_EQ(status_of("bugs", "absent"), -3);
}

TEST_F(Documents, OnlyPlainFilesInsideTheirDirectoriesAreSent) {
  home.write("data/private/one", "secret");
  // Lies beside the patch directory, where only a number with ".." in it could point.
  home.write("1234.tar.Z", "secret");
  home.write("patches/5678.tar.Z", "patch");
  home.write("data/bugs/void", "");
  // The size is 2147483648, one more than an int can hold.
  resize_file(home.write("data/bugs/huge", ""), 0x80000000);
  ::mkfifo(home.path("data/bugs/fifo").c_str(), 0600);
  // The empty name leads to the directory itself, which opens but is no regular file, hence
  // ENODEV. The absolute path is appended to the collection's directory and so names nothing
  // there.
  const struct {
    std::string collection, name;
    int status;
  } cases[] = {{"private", "one", -2},
               {"bugs/../private", "one", -2},
               {"bugs", "../private/one", -3},
               {"bugs", home.path("data/private/one"), -3},
               {"bugs", std::string(1023, 'n'), -3},
               {"**PATCHES**", "../1234", -3},
               {"**PATCHES**", "567", -3},
               {"bugs", "void", -9},
               {"bugs", "", ENODEV},
               {"bugs", "fifo", ENODEV},
               {"bugs", "huge", EOVERFLOW}};
  for (const auto& [collection, name, status] : cases) {
    EXPECT_THAT(client->open(collection, name), testing::FieldsAre(DocumentStatus{status}, 0, 0, 0))
        << collection << ' ' << name;
  }

  // This client gets a key but never has the map read, so its list is empty and even the patches
  // are closed to it.
  client.emplace();
  client->key = client->call(OKVPROC_START, okv_start{});
  EXPECT_EQ(status_of("**PATCHES**", "5678"), -2) << "before the map has been read";
}

TEST_F(Documents, ARefusalKeepsTheOldDocumentAndAFailureDropsIt) {
  home.write("data/bugs/one", "text");
  client->open("bugs", "one");
  EXPECT_EQ(status_of("private", "one"), -2);
  // A wrong key is turned away without touching the open document, which the right key can then
  // still read.
  ++client->key;
  EXPECT_EQ(status_of("bugs", "one"), -1);
  --client->key;
  EXPECT_EQ(next_hunk().status, 0);
  // The collection is allowed this time, so the old document is closed before the search fails,
  // and the next hunk has nothing to come from.
  EXPECT_EQ(status_of("bugs", "absent"), -3);
  EXPECT_EQ(next_hunk().status, -1);
}

TEST_F(Documents, ACutArchiveServesTheMembersBeforeTheCut) {
  home.write("data/bugs/a", noise(700));
  home.write("data/bugs/b", noise(5000));
  pack_bugs();
  // The directory's header, a's header and data, and b's header come before the cut.
  resize_file(home.path("data/bugs.tar"), 4 * 512 + 2000);
  server.admin({"archive", "bugs"});
  EXPECT_EQ(client->fetch("bugs", "a"), noise(700));
  EXPECT_EQ(status_of("bugs", "b"), -3);
}

TEST_F(Documents, AShrinkingArchiveAndAStaleIndexAreSurvived) {
  home.write("data/bugs/one", noise(5000));
  archive_bugs();
  EXPECT_EQ(status_of("bugs", "one"), 0);
  // The document is already open here, so the read itself comes up short and the hunk fails.
  // Opening it again fails earlier, when its position is checked against the new size.
  resize_file(home.path("data/bugs.tar"), 3000);
  EXPECT_THAT(next_hunk(), testing::FieldsAre(-1, 0, testing::IsEmpty()));
  EXPECT_EQ(status_of("bugs", "one"), -3);

  using namespace std::string_literals;
  // The values are four, nine and eight bytes long. The suffix s keeps their zero bytes, at which
  // an ordinary literal would end.
  for (const auto& value : {"\0\2\0\0"s, "\0\2\0\0\1\0\0\0\0"s, "\0\2\0\0\xFF\xFF\xFF\xFF"s}) {
    server::Database::open(home.path("data/bugs.index"), server::Database::Mode::write, {})
        ->replace("bugs/one\0"s, value);
    EXPECT_EQ(status_of("bugs", "one"), -3);
  }
}

}  // namespace
