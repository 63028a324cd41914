// An index job on a local collection: the machine that runs its steps.

#include <csignal>
#include <new>

#include "engine/base/file_stream.h"
#include "engine/base/signals.h"
#include "engine/index/check/check_pass.h"
#include "engine/index/job/kinds.h"
#include "engine/index/job/plan.h"
#include "engine/index/job/rounds.h"
#include "engine/index/update/update_pass.h"
#include "engine/index/words/word_pass.h"

namespace orvex {
namespace {

constexpr Site resume_site{1202};
constexpr Site load_site{1318};
constexpr int smallest_stream_buffer = 2048;

// Written by the signal handler and read by resume after each step, hence the type. It belongs to
// the process, so the constructor below clears it for each job.
volatile std::sig_atomic_t file_limit_hit = 0;

/// What a job changes in the process, from its load to its end.
class ProcessSettings {
 public:
  explicit ProcessSettings(ZRAPIH* api) : api_(api), trapped_(zrustrap(api, breaks_) == 0) {
    file_limit_hit = 0;
    // By default this signal would end the process. With a handler the write fails instead, and
    // the job can end in order.
    zrsinstl(SIGXFSZ, &file_limit_, [](int) { file_limit_hit = 1; });
    zrfbufsiz = std::max(zrfbufsiz, smallest_stream_buffer);
  }
  ProcessSettings(const ProcessSettings&) = delete;
  ProcessSettings& operator=(const ProcessSettings&) = delete;
  ~ProcessSettings() {
    zrfbufsiz = buffer_size_;
    ::sigaction(SIGXFSZ, &file_limit_, nullptr);
    zrusrest(api_, breaks_);
  }

  bool breaks_trapped() const { return trapped_; }

 private:
  ZRAPIH* api_;
  BreakDispositions breaks_{};
  Disposition file_limit_{};
  // Initialized before the constructor's body raises zrfbufsiz, so it holds the value to put back:
  // 512 is raised to 2048 and later restored, while 8192 stays as it is.
  int buffer_size_ = zrfbufsiz;
  bool trapped_;
};

// Without a slash, rfind gives npos and adding 1 wraps to 0, so nothing is removed. The name ends
// at its first dot: "/data/mail.old.cfg" gives "mail".
std::string base_name(std::string_view path) {
  path.remove_prefix(path.rfind('/') + 1);
  return std::string(path.substr(0, path.find('.')));
}

// A state machine: step_ names what the next resume will run, and each step chooses its successor.
// A step that fails after the load has taken the collection does not end the job itself; it
// selects an end step, which releases everything.
class LocalJob final : public ZRBIJOB {
 public:
  LocalJob(ZRAPIH* context, Settings given, ZRCFGLOC location)
      : ZRBIJOB(context, std::move(given)), location_(std::move(location)), run_(*this) {
    run_.name = base_name(location_.path);
  }

  int resume(int, bool interrupt, ZRBISTAT& status) override {
    if (interrupt) run_.set(JobOption::interrupt_requested);
    int result = run_step();
    error_ = *api;
    // A limit hit during a step ends the job within this same call, whatever step came next. The
    // error goes into error_ because zrbiltrm works from that copy. A step that has already ended
    // the job is left alone.
    if (result == job_result::running && file_limit_hit) {
      run_.log.say(IndexMessage::file_too_big, "?");
      zreserr(&error_, Error::file_too_big, resume_site);
      step_ = JobCode::end_after_failure;
      result = zrbiltrm();
    }
    if (result != job_result::running) result = announce_end(result);
    status = last_message_;
    // While work remains, the value and text are those of the last message, but the code is the
    // coming step, such as word_step.
    if (result == job_result::running) status.code = step_;
    return result;
  }

 private:
  int run_step() {
    switch (step_) {
      case JobCode::load_step:
        return zrbilini();
      case JobCode::check_step:
        return go_on(after_check(run_pass(zricheck)), Error::catalog_inconsistent);
      case JobCode::word_step:
        return go_on(after_words(run_pass(zriwpar)), Error::index_damaged);
      case JobCode::update_step:
        return go_on(after_update(run_pass(zrixup)), Error::index_damaged);
      case JobCode::vocabulary_step:
        return go_on(after_vocabulary_merge(run_pass(zriyxmrg)), Error::index_damaged);
      default:
        return zrbiltrm();
    }
  }

  /// Wherever a pass runs out of memory, the job still ends in good order.
  template <typename Pass>
  PassResult run_pass(Pass pass) {
    try {
      return pass(run_);
    } catch (const std::bad_alloc&) {
      run_.log.say(IndexMessage::no_memory);
      zreserr(api, Error::no_memory, resume_site);
      return PassResult::failed;
    }
  }

  // Gives running even after a failure, since the end is a step of its own. An error that the pass
  // has set is kept; unless_known only fills in where there is none.
  int go_on(JobCode next, Error unless_known) {
    step_ = next;
    if (next != JobCode::end_after_failure) {
      zrecall(api);
    } else if (zregerr(api) == Error::none) {
      zreserr(api, unless_known, resume_site);
    }
    return job_result::running;
  }

  static bool went_wrong(PassResult result) {
    return result == PassResult::failed || result == PassResult::interrupted;
  }

  // A check that finds nothing to do ends the job, unless an option asks for a later step anyway:
  // with rewrite_dictionary set, idle_or_more still goes on.
  JobCode after_check(PassResult result) const {
    if (went_wrong(result)) return JobCode::end_after_failure;
    const bool goes_on = result == PassResult::done ||
                         run_.wants(JobOption::skip_words | JobOption::stop_after_words |
                                    JobOption::rewrite_dictionary);
    return goes_on ? step_after_check(run_) : JobCode::end_after_success;
  }

  JobCode after_words(PassResult result) const {
    if (went_wrong(result)) return JobCode::end_after_failure;
    const bool updates = result == PassResult::done && !run_.wants(JobOption::stop_after_words);
    return updates ? JobCode::update_step : JobCode::end_after_success;
  }

  static JobCode after_vocabulary_merge(PassResult result) {
    if (went_wrong(result)) return JobCode::end_after_failure;
    return result == PassResult::idle_or_more ? JobCode::word_step : JobCode::end_after_success;
  }

  JobCode after_update(PassResult result) {
    if (went_wrong(result)) return JobCode::end_after_failure;
    // Cleared only after an update that went well, so that a further round is not forced by it.
    run_.set(JobOption::rewrite_dictionary, false);
    const bool another_round =
        result == PassResult::idle_or_more && !run_.wants(JobOption::skip_words);
    return another_round ? JobCode::word_step : JobCode::end_after_success;
  }

  /// Loads the job. Until it holds the collection, a failure ends the job at once.
  int zrbilini() {
    if (!take_collection()) return job_result::failed_without_log;
    // From here on the collection is held, so each early return must lead to zrbiltrm, which
    // releases it.
    step_ = JobCode::end_after_failure;
    // A mark left by an earlier job is accepted only with after_unfinished_job. Any other error
    // ends the job, with or without that option.
    if (zrbhsi(api, run_.collection, Item::job_unfinished, 1) != 0 &&
        (zregerr(api) != Error::update_unfinished ||
         !run_.wants(JobOption::after_unfinished_job))) {
      return job_result::running;
    }
    if (run_.log.open(run_.key("LOG"), run_.wants(JobOption::fresh_log)) != 0)
      return job_result::running;
    zrecall(api);
    zripmsg(JobCode::started);
    step_ = plan_job(run_);
    return job_result::running;
  }

  bool take_collection() {
    if (!process_.emplace(api).breaks_trapped()) return reject(api, Error::system_call, load_site);
    if (zrfgrd(api, location_, run_.configuration) != 0) return false;
    if (run_.configuration.describes_set()) return reject(api, Error::not_for_sets, load_site);
    for (const auto* required : {"LOG", "DCT", "REF"}) {
      if (!zrfgrk(api, required, run_.configuration)) return false;
    }
    run_.collection = zrbhop(api, location_, "w", "p");
    if (run_.collection == ZRBHANDLE::none) return false;
    // The lock is taken last. If that fails, the handle is closed here, because zrbiltrm does not
    // run after a failed load of this kind.
    if (zrbhsi(api, run_.collection, Item::index_lock, 1) == 0) return true;
    zrbhcl(api, run_.collection);
    return reject(api, Error::update_unfinished, load_site);
  }

  /// Ends the job.
  int zrbiltrm() {
    int result = job_result::ended;
    if (step_ != JobCode::end_after_success) {
      // Without an open log the caller is told so by the result, as there is no place to look for
      // details.
      result = run_.log.stream() ? job_result::failed : job_result::failed_without_log;
      put_back_records();
    }
    zressav(api, error_);
    FirstFailure steps(api);
    steps.check(result == job_result::ended);
    // A log that cannot be closed turns success into failure, and this is settled before the mark
    // is considered.
    if (run_.log.stream() && run_.log.close() != 0) result = job_result::failed;
    steps.check(result == job_result::ended);

    // After any other failure the mark stays, to make someone look at the log.
    const bool clears_mark =
        result == job_result::ended || step_ == JobCode::end_after_bad_configuration ||
        error_.zrerrno == Error::interrupted || error_.zrerrno == Error::no_memory;
    // The mark is cleared while the lock is still held, and the handle is closed last because both
    // calls use it. Each release is tried even if an earlier one failed.
    if (clears_mark) steps.check(zrbhsi(api, run_.collection, Item::job_unfinished, 0) == 0);
    steps.check(zrbhsi(api, run_.collection, Item::index_lock, 0) == 0);
    steps.check(zrbhcl(api, run_.collection) == 0);
    // A job that did its work but could not release the collection is not reported as ended; its
    // log is already closed by then.
    return steps.result() != 0 && result == job_result::ended ? job_result::failed_without_log
                                                              : result;
  }

  /// A round that has not taken effect leaves its documents' records as they were.
  void put_back_records() {
    const ErrorKeeper keeper(api);
    round_records(api).put_back(run_);
  }

  int announce_end(int result) {
    const ErrorKeeper keeper(api);
    // An interrupt takes the failure path through the cleanup and is told apart only here: the
    // caller gets 1 with the code interrupted. Before the log is open the result is
    // failed_without_log, which stays a failure.
    const bool interrupted = result == job_result::failed && zregerr(api) == Error::interrupted;
    zripmsg(interrupted                    ? JobCode::interrupted
            : result == job_result::ended  ? JobCode::completed
            : result == job_result::failed ? JobCode::failed
                                           : JobCode::failed_without_log);
    return interrupted ? job_result::ended : result;
  }

  ZRCFGLOC location_;
  IndexRun run_;
  // Empty until the load step, so making a job changes nothing in the process. The job's
  // destructor puts the settings back, also after a failed load.
  std::optional<ProcessSettings> process_;
  JobCode step_ = JobCode::load_step;
};

}  // namespace

// Does no work on the collection: a bad configuration or a held lock shows at the first resume,
// not at the start.
std::unique_ptr<ZRBIJOB> make_local_job(ZRAPIH* api, ZRBIJOB::Settings settings,
                                        const ZRCFGLOC& location) {
  return std::make_unique<LocalJob>(api, std::move(settings), location);
}

}  // namespace orvex
