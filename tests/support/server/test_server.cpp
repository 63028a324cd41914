/*
 * Builds a scratch installation and runs the real daemon on it. The constructor links the programs
 * and copies the data folders, so tests can alter their installation without touching the build.
 * start() launches the daemon and polls the port mapper until a port appears; stop() kills the
 * whole process tree and reaps the daemon. The optional daemon_ tells whether there is a process
 * to end.
 */
#include "tests/support/server/test_server.h"

#include <fcntl.h>
#include <rpc/pmap_clnt.h>
#include <utime.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "server/protocol/client.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// Gives 0 while nothing is registered, which start() takes as not ready yet.
int registered_port() {
  sockaddr_in here{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  return pmap_getport(&here, okv::server_program, okv::server_version, IPPROTO_TCP);
}

void kill_family(pid_t parent) {
  // The children are listed before the parent dies, because orphans get a new parent and could no
  // longer be found through this one.
  const auto children = children_of(parent);
  ::kill(parent, SIGKILL);
  for (const pid_t child : children) kill_family(child);
}

}  // namespace

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const pid_t process = std::atoi(entry.path().filename().c_str());
    // Entries that are not processes, such as "self", convert to 0.
    if (process == 0) continue;
    // "pid (name) state parent ..."
    const auto status = platform::read_file(entry.path() / "stat").value_or("");
    // The name may itself hold blanks and parentheses, so parsing starts after the last one: "42
    // (a) b) S 7" leaves "S 7". A process that has gone meanwhile gives an empty text, and the
    // reads below fail.
    std::istringstream fields(status.substr(status.rfind(')') + 1));
    char state = 0;
    pid_t its_parent = 0;
    if (fields >> state >> its_parent && its_parent == parent) children.push_back(process);
  }
  return children;
}

TestServer::TestServer() {
  std::signal(SIGPIPE, SIG_IGN);  // Tests call sessions that have gone.
  home.make_directory("bin");
  for (const auto& program : fs::directory_iterator(built("bin"))) {
    fs::create_symlink(program, home.path("bin") / program.path().filename());
  }
  for (const auto* folder : {"orvex", "text", "lib"}) {
    fs::copy(built(folder), home.path(folder), fs::copy_options::recursive);
  }
  home.make_directory("data/bugs");
  home.make_directory("patches");
  home.write("text/fullmapfile",
             "Support:Problem Reports:bugs:document id:110:^Document ID:\n"
             "Support:Problem Reports:bugs:synopsis:128:^Synopsis:(.*)$0\n"
             "Support:Problem Reports:bugs:date:31:\n");
}

void TestServer::add_report(const std::string& collection, const std::string& id,
                            const std::string& synopsis, const std::string& text, int date) const {
  const auto path =
      home.write("data/" + collection + "/" + id,
                 "Document ID: " + id + "\nSynopsis: " + synopsis + "\n" + text + "\n");
  // strptime fills in only the year, month and day, so the hour stays 12. The -1 lets mktime work
  // out daylight saving time for that date.
  std::tm noon{.tm_hour = 12, .tm_isdst = -1};
  ::strptime(std::to_string(date).c_str(), "%Y%m%d", &noon);
  const utimbuf times{std::mktime(&noon), std::mktime(&noon)};
  ::utime(path.c_str(), &times);
}

void TestServer::replace_trawl(std::string_view shell_commands) const {
  // The link has to go first, since writing through it would change the program in the build.
  fs::remove(home.path("bin/trawl.svr4"));
  home.write_script("bin/trawl.svr4", shell_commands);
}

void TestServer::admin(std::vector<std::string> arguments, std::string_view input) const {
  // With the program inserted in front, arguments[1] in the message below is the caller's first
  // argument.
  arguments.insert(arguments.begin(), built("bin/averin-admin"));
  const auto result = platform::run_command({.arguments = arguments,
                                             .output = platform::null_device,
                                             .environment = {"AVERINHOME=" + home.path()}},
                                            input);
  if (result.exit_code() != 0) throw std::runtime_error("averin-admin " + arguments[1] + " failed");
}

void TestServer::start(std::vector<std::string> options, std::optional<std::string> home_name,
                       std::vector<std::string> environment, std::vector<int> ignored) {
  stop();
  options.insert(options.begin(), built("bin/rpc.averind"));
  // Appending keeps the output of earlier starts, so output() covers them all.
  const auto printed = platform::open_file(home.path("output"), O_WRONLY | O_CREAT | O_APPEND);
  // A daemon ended by SIGKILL cannot withdraw its registration. A leftover entry would make the
  // wait below succeed at once with the old port.
  pmap_unset(okv::server_program, okv::server_version);
  environment.insert(environment.begin(), {"AVERINHOME=" + home_name.value_or(home.path()),
                                           "PATCHDIR=" + home.path("patches")});
  // A child keeps only what its parent ignores.
  std::vector<std::pair<int, sighandler_t>> dispositions;
  for (const int signal : ignored) dispositions.emplace_back(signal, std::signal(signal, SIG_IGN));
  daemon_ = platform::start_child({.arguments = options,
                                   .output = printed.get(),
                                   .error = printed.get(),
                                   .directory = home.path(),
                                   .environment = environment,
                                   .untouched_signals = ignored,
                                   .own_process_group = true});
  // The test process gets its own signal handling back as soon as the child exists, and before a
  // failed start can throw.
  for (const auto& [signal, disposition] : dispositions) std::signal(signal, disposition);
  if (!daemon_ || !eventually([this] { return (port_ = registered_port()) != 0; })) {
    throw std::runtime_error("rpc.averind did not start: " + output());
  }
}

// Unlike stop(), this leaves the daemon's children alone, so a test can see what becomes of them.
// It throws when no daemon is running, and clearing daemon_ makes a later stop() do nothing.
std::optional<int> TestServer::end_daemon(int signal) {
  ::kill(daemon_.value(), signal);
  const auto status = platform::wait_for_child(*daemon_);
  daemon_.reset();
  return status;
}

void TestServer::stop() {
  if (!daemon_) return;
  kill_family(*daemon_);
  // Reaping the daemon keeps it from staying behind as a zombie child of the test.
  platform::wait_for_child(*daemon_);
  daemon_.reset();
}

}  // namespace test
