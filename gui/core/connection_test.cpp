/*
 * Runs a connection against a real test server on this machine and stops, restarts or reconfigures
 * that server to provoke failures. The fixture opens the connection, and each test then logs in
 * itself, since documents are requested with the session key. Downloads share that connection, so
 * hunks taken by one affect the next.
 */
#include "gui/core/connection.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "gui/core/download.h"
#include "tests/support/server/test_server.h"

namespace gui {
namespace {

using Step = Download::Step;

class GuiConnection : public testing::Test {
 protected:
  void connect(std::vector<std::string> options = {}) {
    server.start(std::move(options));
    ASSERT_TRUE(connection.open_connection(Connection::Voice::aloud));
  }
  okv::okv_doc_return request(const std::string& name) {
    // A failed call makes `value()` throw, which fails the test at the request itself.
    return connection
        .call<okv::okv_doc_return>(okv::OKVPROC_GET_DOCUMENT,
                                   okv::okv_get_doc{connection.auth_id(), "bugs", name})
        .value();
  }
  Download download(const okv::okv_doc_return& document,
                    Destination destination = Destination::temporary()) {
    return {connection, debug, document, std::move(destination)};
  }

  test::TestServer server;
  // Built after `server`, whose home it uses, and undone before it.
  test::ScopedVariable directory{"TMPDIR", server.home.make_directory("tmp")};
  DebugLog debug;
  Connection connection{"127.0.0.1", debug};
};

TEST_F(GuiConnection, LogsInAgainWithTheSameNameAndCallBack) {
  server.admin({"passwd", "eleven-long"}, "secret");
  server.home.write("data/bugs/one", "text");
  // Holds a program number first, so the connection's own service has to settle for a higher one.
  const auto taken = okv::CallbackService::create();
  connect({"-l"});
  // The restart leaves the client with a dead connection, so the login has to open a new one.
  server.start({"-l"});
  EXPECT_FALSE(connection.log_in("eleven-long+", "secret"));
  ASSERT_TRUE(connection.log_in("eleven-long", "secret"));
  const auto program = connection.callback()->program();
  EXPECT_GT(program, taken->program());

  server.stop();
  // The greeting is the first call to meet the stopped server, and its failure marks the
  // connection as broken.
  EXPECT_FALSE(connection.greeting());
  EXPECT_FALSE(connection.reset_connection());
  EXPECT_TRUE(connection.is_broken());
  server.start({"-l"});
  EXPECT_TRUE(connection.reset_connection());
  EXPECT_EQ(connection.callback()->program(), program);
  EXPECT_EQ(request("one").status, okv::DocumentStatus::ready);
}

TEST_F(GuiConnection, ARefusedRepairKeepsTheReasonForTheFailure) {
  connect();
  ASSERT_TRUE(connection.log_in_implicitly());
  // The new server wants a password, which an implicit login does not have, so the repair connects
  // but is refused.
  server.start({"-l"});
  ASSERT_FALSE(connection.greeting());
  const std::string reason = connection.error();
  ASSERT_FALSE(connection.reset_connection());
  EXPECT_EQ(connection.error(), reason);
}

TEST_F(GuiConnection, ADownloadNoticesHunksThatAreMissingOrOutOfTurn) {
  const auto file = server.home.write("data/bugs/one", std::string(300000, 'x'));
  connect();
  ASSERT_TRUE(connection.log_in_implicitly() && connection.load_dataset());

  const auto document = request("one");
  EXPECT_EQ(download(document).retrieve_doc_hunk(), Step::more);
  // A new download expects the first hunk, but the server goes on with the second.
  EXPECT_EQ(download(document).retrieve_doc_hunk(), Step::hunk_failed) << "it got the second hunk";
  auto smaller_hunks = request("one");
  --smaller_hunks.hunk_size;
  EXPECT_EQ(download(smaller_hunks).retrieve_doc_hunk(), Step::hunk_failed);
  // Writing to this device fails as if the disk were full.
  EXPECT_EQ(download(request("one"), Destination::chosen("/dev/full")).retrieve_doc_hunk(),
            Step::write_failed);
  {
    auto shrinking = download(request("one"));
    // Cut after the request, the file still fills the first hunk but no longer the second.
    std::filesystem::resize_file(file, 150000);
    EXPECT_EQ(shrinking.retrieve_doc_hunk(), Step::more);
    EXPECT_EQ(shrinking.retrieve_doc_hunk(), Step::hunk_failed);
  }
  // The block above has ended, so its download is destroyed and its temporary file must be gone
  // too.
  EXPECT_THAT(server.home.list("tmp"), testing::IsEmpty());
  // An empty document is complete without a hunk being fetched.
  EXPECT_EQ(download({}).retrieve_doc_hunk(), Step::complete);
}

}  // namespace
}  // namespace gui
