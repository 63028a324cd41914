// trawl: runs one query over some collections and prints a line for each hit.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/api.h"
#include "engine/base/objects/session_store.h"
#include "engine/base/paths.h"
#include "engine/base/signals.h"
#include "engine/search/query/parser.h"
#include "trawl/search_run.h"

namespace {

using namespace orvex;

constexpr int exit_usage = 2;

void set_limits() {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
}

int start_engine(ZRAPIH*& api) {
  constexpr std::intptr_t usual = ApiSettings::unset;
  constexpr std::intptr_t extra_memory = 65536;
  constexpr std::intptr_t work_area = 1048576;
  constexpr std::intptr_t flags = 2;
  const std::intptr_t parameters[api_parameter_count] = {
      extra_memory, extra_memory, extra_memory, usual, work_area, usual,
      usual,        usual,        flags,        usual, usual};
  return zrapiini(0, 0, parameters, &api);
}

// The server ends a search with SIGTERM, which would leave the temporary store behind. Nobody needs
// the store's name, so it loses that before the signal can strike.
void open_nameless_store(ZRAPIH* api) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  if (ensure_session_store(api)) unlink_temporary_store(api);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("ZRNLOCK", "\"\"", 1);
  const auto request = trawl::read_request({argv, static_cast<std::size_t>(argc)});
  if (!request) return exit_usage;
  set_limits();

  ZRAPIH* api = nullptr;
  if (const int error = start_engine(api); error != 0) {
    std::fprintf(stderr, "zrapiini zrerrno %d\n", error);
    return error;
  }
  if (zrugenv("REMOTE_HOST")) confine_query_files(api);
  open_nameless_store(api);
  const int status = trawl::run_search(api, *request);
  zrapitrm(api);
  return status;
}
