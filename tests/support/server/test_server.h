// The real rpc.averind over a scratch installation, in a network of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "tests/support/scratch.h"
#include "tests/support/server/private_network.h"

namespace test {

/// The processes whose parent this is, zombies included.
std::vector<pid_t> children_of(pid_t parent);

/// Starts as a copy of the built installation, with `patches` as its patch directory and a map that
/// has the one collection "bugs". What cannot be set up throws.
class TestServer {
 public:
  TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer() { stop(); }

  /// Writes a document such as the map describes, last changed at noon on a day like 19950303.
  void add_report(const std::string& collection, const std::string& id, const std::string& synopsis,
                  const std::string& text, int date = 19950101) const;
  /// Puts a shell script in the place of `trawl`, for what the real one cannot be made to do.
  void replace_trawl(std::string_view shell_commands) const;
  /// Runs `averin-admin` on this installation.
  void admin(std::vector<std::string> arguments, std::string_view input = "") const;

  /// Returns once the port mapper knows the server. It runs in its home, and `home_name` is another
  /// way to say so in AVERINHOME. `environment` holds "NAME=value" settings beside those. It leads
  /// a process group of its own, as a job of a shell does, and starts with `ignored` signals
  /// ignored.
  void start(std::vector<std::string> options = {}, std::optional<std::string> home_name = {},
             std::vector<std::string> environment = {}, std::vector<int> ignored = {});
  /// Kills the daemon, its sessions and their searches.
  void stop();
  /// Sends the daemon alone a signal and waits for it to end. Gives the status as from waitpid.
  std::optional<int> end_daemon(int signal);

  int port() const { return port_; }
  /// Also the number of its process group.
  pid_t daemon() const { return daemon_.value(); }
  std::vector<pid_t> sessions() const { return children_of(daemon_.value()); }
  /// All that the server has printed, and its session log.
  std::string output() const { return home.read("output"); }
  std::string log() const { return home.read("logfile"); }

  const PrivateNetwork network;
  const ScratchDirectory home;

 private:
  std::optional<pid_t> daemon_;
  int port_ = 0;
};

}  // namespace test
