/*
 * Starts, resumes and ends the one job that a context can have, and posts the messages of its
 * jobs. A start checks its arguments, clears what the last job left in the context's state and
 * stores a local or a remote job there. Each resume must bring that job's handle and passes
 * control to it; the first result other than running destroys the job. Messages go through
 * zripmsg, which keeps the last one with the error state, echoes it if asked and sends it to a
 * client if there is one.
 */
#include "engine/index/job.h"

#include "engine/base/signals.h"
#include "engine/index/job/kinds.h"
#include "engine/index/job/log.h"
#include "engine/index/job/rounds.h"

namespace orvex {
namespace {

constexpr Site resume_site{1202};
constexpr Site start_site{1206};
constexpr int bad_collection = -302;
constexpr int bad_program = -303;
constexpr int bad_job = -302;
constexpr std::size_t longest_program_name = 32;
constexpr std::size_t longest_status_text = 263;

struct ActiveJob {
  std::unique_ptr<ZRBIJOB> job;
};

int refuse(ZRAPIH* api, Error error, Site who, int result) {
  zreserr(api, error, who);
  return result;
}

// Gives nullopt for a code without a line, such as the step codes from 15 on. The two failures
// give an empty string instead, so zriprmsg still counts them as known and returns 0.
std::optional<std::string> status_line(ZRAPIH* api, std::string_view program,
                                       const ZRBISTAT& status) {
  const auto& [value, code, nothing_yet, text] = status;
  switch (code) {
    case JobCode::started:
      return zrbmsg(api, IndexMessage::job_started);
    case JobCode::check_started:
      return message_line(api, IndexMessage::checking, program);
    case JobCode::records_examined:
      return message_line(api, IndexMessage::documents_pending, value);
    case JobCode::document_taken:
      return message_line(api,
                          value < 1 ? IndexMessage::nothing_to_do : IndexMessage::indexing_document,
                          program, text, value);
    case JobCode::segment_written:
      return message_line(api, IndexMessage::segment_written, program, value, text);
    case JobCode::merge_started:
      return message_line(api, IndexMessage::merging_segments, program, text);
    case JobCode::update_started:
    case JobCode::vocabulary_merge_started:
      return message_line(api, IndexMessage::updating, program);
    case JobCode::index_in_place:
      return message_line(api, IndexMessage::updated, program);
    case JobCode::completed:
      return zrbmsg(api, IndexMessage::job_ended);
    case JobCode::interrupted:
      return message_line(api, IndexMessage::interrupted, program);
    case JobCode::walking:
      return message_line(api, IndexMessage::walking, text);
    case JobCode::check_ended:
      return message_line(api, IndexMessage::documents_added, value);
    case JobCode::failed:
    case JobCode::failed_without_log:
      return "";
    default:
      return std::nullopt;
  }
}

}  // namespace

int zriprmsg(ZRAPIH* api, std::string& line, std::string_view program, const ZRBISTAT& status) {
  const auto known = status_line(api, program, status);
  line = known ? *known : message_line(api, IndexMessage::unknown_event, program, status.code);
  return known ? 0 : -1;
}

int ZRBIJOB::zripmsg(JobCode code, std::int32_t value, std::string_view text) {
  // The text is cut at 263 bytes, and the client gets this cut copy too.
  last_message_ = {
      .value = value, .code = code, .text = std::string(text.substr(0, longest_status_text))};
  error_ = *api;
  std::string line;
  if (settings.options.has(JobOption::echo) &&
      zriprmsg(api, line, settings.program, last_message_) == 0) {
    zruputs(line, stdout);
  }

  const bool is_failure = code == JobCode::failed || code == JobCode::failed_without_log;
  const bool is_end = is_failure || code == JobCode::completed || code == JobCode::interrupted;
  // With a threshold of -1, document_taken stops here, while completed, interrupted and both
  // failures still go out.
  if (!client || (!is_end && settings.client_threshold < 0)) return 0;
  if (const auto hook = api->settings.message_hook) hook(client, 0);
  if (zrnprntf(api, client, is_failure ? "a24iCse" : "a24iCs", Notice::index_message, client_handle,
               code, value, last_message_.text) == 0) {
    return 0;
  }
  // After a failed send the client is dropped: later messages are still recorded and echoed, but
  // not sent.
  client = nullptr;
  return -1;
}

int zrbistrt(ZRAPIH* api, std::string_view collection, std::string_view program,
             std::int32_t word_data_limit, std::int32_t sort_buffer_size, JobOptions options,
             std::int32_t client_threshold, ZRBIJOB*& job) {
  if (!api) return no_context;
  if (collection.empty()) return refuse(api, Error::unknown_collection, start_site, bad_collection);
  if (program.empty()) return refuse(api, Error::bad_argument, start_site, bad_program);
  if (program.size() > longest_program_name)
    return refuse(api, Error::too_long, start_site, bad_program);
  auto& active = api->state.get<ActiveJob>().job;
  if (active) return fail(api, Error::busy, start_site);

  // The handle is untouched up to here, so a start refused as busy cannot overwrite the caller's
  // handle of the running job.
  job = nullptr;
  ZRCFGLOC location;
  const int found = zrfgsh(api, collection, location);
  if (found == configuration_not_found) zreserr(api, Error::unknown_collection, start_site);
  if (found != 0) return -1;
  zrecall(api);
  // These results outlive the job in the context, so they are cleared before a job of either kind
  // is made. A start that fails after this point has cleared them too.
  api->state.get<LeftOutFiles>() = {};
  api->state.get<SmallRounds>() = {};
  api->state.get<RoundsInEffect>() = {};
  round_records(api) = {};
  const ZRBIJOB::Settings settings{std::string(program), word_data_limit, sort_buffer_size,
                                   options.without(JobOption::interrupt_requested),
                                   client_threshold};
  active = location.is_remote() ? start_remote_job(api, settings, location)
                                : make_local_job(api, settings, location);
  // A null result leaves the slot empty, so a failed start does not make the next one busy.
  job = active.get();
  return job ? 0 : -1;
}

int zrbiresm(ZRAPIH* api, ZRBIJOB* job, int wait, bool interrupt, ZRBISTAT& status) {
  if (!api) return no_context;
  auto& active = api->state.get<ActiveJob>().job;
  // The null test is needed as well, since without a job active.get() is null too and would match.
  // The handle is compared before it is followed, so that of an ended job is not dereferenced.
  if (!job || job != active.get()) return refuse(api, Error::bad_argument, resume_site, bad_job);
  const int result = job->resume(wait, interrupt, status);
  if (result != job_result::running) {
    // Keeps the error that the job ended with while its destructor runs.
    const ErrorKeeper keeper(api);
    active.reset();
    zrubrflg = 0;
  }
  return result;
}

}  // namespace orvex
