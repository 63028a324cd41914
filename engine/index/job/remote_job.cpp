// An index job that runs on a remote engine server, as its client sees it.

#include <utility>

#include "engine/index/job/kinds.h"
#include "engine/store/remote/connections.h"

namespace orvex {
namespace {

bool is_same_message(const ZRBISTAT& one, const ZRBISTAT& other) {
  return one.code == other.code && one.value == other.value && one.text == other.text;
}

class ServerJob final : public ZRBIJOB {
 public:
  using ZRBIJOB::ZRBIJOB;

  int start(const ZRCFGLOC& location) {
    connection_ = zrnconn(api, location.node, location.transport);
    if (!connection_) return -1;
    if (ask_server(api, connection_, "2ss4444H", Request::start_index_job, location.path,
                   settings.program, settings.word_data_limit, settings.sort_buffer_size,
                   settings.options, settings.client_threshold, echo_id()) >= 0 &&
        zrnscanf(api, connection_, "4", server_id_) == 0) {
      return 0;
    }
    release_after_failure();
    return -1;
  }

  int resume(int wait, bool interrupt, ZRBISTAT& status) override {
    bool nothing_yet = false;
    const ZRBISTAT before = last_message_;
    const bool in_touch = has_ended() || follow(wait, interrupt, nothing_yet);
    status = last_message_;
    status.nothing_yet = nothing_yet;
    if (!in_touch) {
      // The message of an earlier call is no news, and would be told twice.
      status.nothing_yet = is_same_message(before, last_message_);
      release_after_failure();
      return job_result::failed_without_log;
    }
    if (!has_ended()) return job_result::running;
    // When only the release fails, its error is the one to leave behind.
    if (zrnucon(api, connection_, Release::close_if_transient) == 0 || result() < 0)
      zressav(api, error_);
    return result();
  }

 private:
  int result() const {
    const JobCode code = last_message_.code;
    if (code == JobCode::failed) return job_result::failed;
    if (code == JobCode::failed_without_log) return job_result::failed_without_log;
    return code == JobCode::completed || code == JobCode::interrupted ? job_result::ended
                                                                      : job_result::running;
  }
  bool has_ended() const { return result() != job_result::running; }

  /// Receives messages, which arrive through `record_message`. False when the connection fails.
  bool follow(int wait, bool interrupt, bool& nothing_yet) {
    if (interrupt &&
        zrnprntf(api, connection_, "24", Request::interrupt_index_job, server_id_) != 0) {
      return false;
    }
    if (wait >= 0) {
      const int waiting = zrnpeek(api, connection_);
      nothing_yet = waiting == 0;
      if (waiting <= 0) return nothing_yet;
    }
    do {
      if (await_notice(api, connection_) != 0) return false;
    } while (wait < 0 && !has_ended());
    return true;
  }

  /// A connection that has broken is closed by any release.
  void release_after_failure() {
    const ErrorKeeper keeper(api);
    zrnucon(api, connection_, Release::close_if_transient);
  }

  ZRNFB* connection_ = nullptr;
  std::uint32_t server_id_ = 0;
};

}  // namespace

std::unique_ptr<ZRBIJOB> start_remote_job(ZRAPIH* api, ZRBIJOB::Settings settings,
                                          const ZRCFGLOC& location) {
  auto job = std::make_unique<ServerJob>(api, std::move(settings));
  return job->start(location) == 0 ? std::move(job) : nullptr;
}

}  // namespace orvex
