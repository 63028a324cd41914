// Upgrades installed over an installation whose server is serving: every search that its clients
// make meanwhile ends well, for a search program that starts during an installation finds the old
// files or the new ones, never a part.
//
// Three clients search without pause through 8 upgrades, or with AVERIN_FULL_SIZE set 20.
#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <mutex>
#include <thread>

#include "platform/environment.h"
#include "tests/install/installing.h"
#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr int client_count = 3;
constexpr struct {
  const char* folder;
  const char* name;
} settings[] = {{"orvex", "orvex.ezr"}, {"lib/templates", ".pelmar.cf"}};

class LiveUpgrade : public testing::Test {
 protected:
  LiveUpgrade() {
    server.add_report("bugs", "1", "a fault", "the disk hangs at boot");
    server.admin({"index", "bugs"});
    // In the place of the links to the built programs, which an installation would leave alone.
    fs::remove_all(server.home.path("bin"));
    const auto first = install(server.home.path());
    if (!first.succeeded()) throw std::runtime_error(first.output);
    // A blank line means nothing in either setting.
    for (const auto& [folder, name] : settings) {
      const std::string setting = std::string(folder) + "/" + name;
      older.write(setting, server.home.read(setting) + "\n");
    }
    server.start();
  }

  // As an older version: each setting as that version laid it down, every other file older than
  // its source, so that the upgrade lays each down again.
  void downgrade() const {
    for (const auto& [folder, name] : settings) {
      const auto laid = install_settings(older, folder, server.home.path(), "", folder);
      ASSERT_TRUE(laid.succeeded()) << laid.output;
    }
    const auto a_day_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto* folder : {"bin", "orvex", "lib"}) {
      for (const auto& entry : fs::recursive_directory_iterator(server.home.path(folder))) {
        if (entry.is_regular_file() && !entry.is_symlink())
          fs::last_write_time(entry.path(), a_day_ago);
      }
    }
  }

  void upgrade(int times) const {
    for (int upgrade = 0; upgrade < times && !HasFailure(); ++upgrade) {
      downgrade();
      const auto installed = install(server.home.path());
      ASSERT_TRUE(installed.succeeded()) << installed.output;
      for (const auto* file : {"bin/trawl", "orvex/orvex.zrc", "orvex/orvex.ezr"})
        EXPECT_THAT(installed.output, HasSubstr("Installing: " + server.home.path(file)));
    }
  }

  void search_until_done(std::latch& searching) {
    TestClient client;
    client.log_in();
    bool first = true;
    while (!done) {
      std::string complaint;
      try {
        const auto results = client.search({"bugs"}, "disk");
        if (results.status != okv::search_completed || results.lines.empty())
          complaint = "status " + std::to_string(results.status);
      } catch (const std::exception& error) {
        complaint = error.what();
      }
      ++searches;
      if (!complaint.empty()) {
        const std::scoped_lock lock(guard);
        failures.push_back(complaint);
      }
      if (std::exchange(first, false)) searching.count_down();
    }
  }

  TestServer server;
  const ScratchDirectory older;
  std::atomic<bool> done = false;
  std::atomic<int> searches = 0;
  int searches_before = 0;
  std::mutex guard;
  std::vector<std::string> failures;
};

TEST_F(LiveUpgrade, NoSearchFailsWhileTheProgramsAndSettingsAreLaidDownAgain) {
  const int upgrade_count = platform::environment("AVERIN_FULL_SIZE") ? 20 : 8;
  {
    std::latch searching(client_count);
    std::vector<std::jthread> clients;
    for (int n = 0; n < client_count; ++n)
      clients.emplace_back([&] { search_until_done(searching); });
    searching.wait();
    searches_before = searches;
    upgrade(upgrade_count);
    done = true;
  }
  EXPECT_THAT(failures, testing::IsEmpty()) << "of " << searches << "\n" << server.output();
  EXPECT_GE(searches - searches_before, client_count) << "searches beside the upgrades";
}

}  // namespace
}  // namespace test
