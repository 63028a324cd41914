// A session's searches, one at a time. Each is a run of `trawl`, which reads the collection names
// and the query from two temporary files and prints its result lines into a third. The engine's own
// temporary files go into a directory of the search's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "server/datasets.h"
#include "server/session_log.h"

namespace server {

class Searches {
 public:
  Searches(const Settings& settings, SessionLog& log);
  Searches(const Searches&) = delete;
  Searches& operator=(const Searches&) = delete;
  ~Searches() { end(); }

  /// First ends a running search, without a trace.
  okv::SearchStart start_search(const okv::okv_search& request, const AllowedCollections& allowed);
  /// Asks the search program to end: 0, `okv::no_search_running` or an errno.
  int stop() const;
  /// If the search has ended since the last call, collects its results and returns true.
  bool search_exit();

  /// Kills a search that still runs, unreported, and removes the temporary files, the engine's too.
  void end();

  bool running() const { return child_ || failed_to_run_; }
  int line_count() const { return static_cast<int>(results_.lines.size()); }
  okv::okv_results take_results() { return std::exchange(results_, {}); }

 private:
  using Clock = std::chrono::steady_clock;

  void abandon();
  bool all_on_disk(const std::vector<std::string>& collections) const;
  okv::SearchStart report_unwritten(bool names_written, bool query_written) const;
  okv::SearchStart run_trawl(int max_hits);
  struct Outcome {
    int status = okv::search_completed;
    bool engine_failed = false;  ///< The program could not search the collections.
    /// The failure that an exit of the program was unless it named collections that are not
    /// indexed, which it counted by the same number.
    int unless_named = 0;
  };
  std::optional<Outcome> outcome_if_ended();
  void report_failure() const;
  void remove_files();
  void remove_engine_scratch();

  const Settings& settings_;
  SessionLog& log_;
  const std::string names_path_;
  const std::string query_path_;
  const std::string output_path_;

  std::optional<pid_t> child_;
  std::string engine_scratch_;  ///< The directory of the running search's temporary files.
  bool failed_to_run_ = false;  // The search was accepted, and has yet to be reported as failed.
  platform::Descriptor output_;
  std::string query_;
  std::vector<std::string> collections_;
  Clock::time_point started_;
  okv::okv_results results_;
};

}  // namespace server
