// rpc.averind, the search server.
#include <sys/resource.h>
#include <syslog.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/environment.h"
#include "server/daemon.h"
#include "server/datasets.h"
#include "server/session.h"

namespace {

constexpr int exit_usage = 2;

void allow_most_descriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) < 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void export_search_environment(const server::Settings& settings) {
  ::setenv("USER", "root", /*replace=*/0);
  ::setenv("ZRNLOCK", "TRUE", 1);
  ::setenv("REMOTE_HOST", "localhost", 1);
  ::setenv("ORVEX", settings.engine_directory().c_str(), 1);
  // A relative home would mislead the search program, which runs in another directory. An unset one
  // stays so, because the accounts have a fallback of their own.
  if (platform::environment("AVERINHOME")) ::setenv("AVERINHOME", settings.kvhome.c_str(), 1);
}

bool verify_installation(const server::Settings& settings) {
  const std::string map = settings.find_fullmap();
  const std::string program = settings.search_program();
  if (::access(settings.kvhome.c_str(), R_OK | X_OK) == 0 && ::access(map.c_str(), R_OK) == 0 &&
      ::access(program.c_str(), R_OK | X_OK) == 0) {
    return true;
  }
  settings.errmsg("Couldn't verify installation, aborting!\n");
  settings.errmsg("\tAVERINHOME: %s\n", settings.kvhome.c_str());
  settings.errmsg("\tFullmapfile: %s\n", map.c_str());
  settings.errmsg("\tSearch program: %s\n", program.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  allow_most_descriptors();
  ::openlog("rpc.averind", LOG_PID | LOG_CONS, LOG_DAEMON);
  const auto settings = server::Settings::read(argc, argv);
  if (!settings) {
    std::fprintf(stderr, "Usage: %s [-l] [-a] [-L] [-d]\n", argv[0]);
    return exit_usage;
  }
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  export_search_environment(*settings);
  if (!verify_installation(*settings)) return EXIT_FAILURE;
  server::report_map_faults(*settings);

  auto client = server::run_daemon(*settings);
  if (!client) return EXIT_FAILURE;
  return server::Session(*settings, client->key)
      .serve(std::move(client->connection), std::move(client->first_call_watch));
}
