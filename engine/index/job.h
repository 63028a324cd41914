// Index jobs: bringing a collection's index up to date with its catalog and its documents.
//
// A caller starts a job and resumes it until it ends. Each call runs one step: the load, the check
// pass, a word pass, an update pass or the vocabulary merge, the end. A job on a remote collection
// runs on its server, and resuming it only relays the server's messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/store/remote/notices.h"

namespace orvex {

enum class JobOption : std::uint32_t {
  rebuild = 0x0001,
  skip_check = 0x0002,
  /// Log every record, and keep the sort file.
  detail = 0x0004,
  verbose = 0x0008,
  fresh_log = 0x0010,
  /// Write each status line on standard output.
  echo = 0x0020,
  /// After a change of the stop file, keep the old words and classes but note the file's new time.
  accept_stop_change = 0x0040,
  /// Empty the vocabulary B-tree and index its records anew, instead of merging it.
  rebuild_tree = 0x0080,
  rebuild_on_stop_change = 0x0100,
  /// Check no free space, and keep the work of an update that fails.
  keep_work = 0x0200,
  ignore_stop_change = 0x0400,
  interrupt_requested = 0x0800,  ///< Internal.
  keep_work_when_interrupted = 0x1000,
  /// Go on although an earlier job did not finish.
  after_unfinished_job = 0x2000,
  /// Update from the sort file that an earlier job left.
  skip_words = 0x4000,
  stop_after_words = 0x8000,
  rewrite_dictionary = 0x10000,  ///< Internal: update even when no document has changed.
};
AVERIN_FLAG_BITS(JobOption);
using JobOptions = Flags<JobOption>;

/// What a job last reported or, between the steps of a local job, the step that comes next.
enum class JobCode : std::int32_t {
  started = 0,
  check_started = 1,
  records_examined = 2,
  document_taken = 3,
  segment_written = 4,
  merge_started = 5,
  update_started = 6,
  vocabulary_merge_started = 7,
  index_in_place = 8,
  completed = 9,
  failed = 10,
  interrupted = 11,
  walking = 12,
  check_ended = 13,
  failed_without_log = 14,

  load_step = 15,
  check_step = 16,
  word_step = 18,
  update_step = 19,
  vocabulary_step = 20,
  end_after_failure = 21,
  end_after_bad_configuration = 22,
  end_after_success = 23,
};

/// The status of a job.
struct ZRBISTAT {
  /// A count, a size or a document number, as the code has it.
  std::int32_t value = 0;
  JobCode code = JobCode::started;
  /// A remote job was polled, and its server had sent nothing.
  bool nothing_yet = false;
  std::string text{};
};

/// A job. The context owns it.
class ZRBIJOB : public RemoteJob {
 public:
  struct Settings {
    std::string program;
    std::int32_t word_data_limit;
    std::int32_t sort_buffer_size;
    JobOptions options;
    std::int32_t client_threshold;
  };

  ZRBIJOB(ZRAPIH* context, Settings given)
      : RemoteJob(context), api(context), settings(std::move(given)) {}

  /// As `zrbiresm`.
  virtual int resume(int wait, bool interrupt, ZRBISTAT& status) = 0;

  /// Posts a message: records it, echoes it, and sends it to the client, if there is one.
  int zripmsg(JobCode code, std::int32_t value = 0, std::string_view text = {});
  void record_message(int code, std::int32_t value, std::string_view text) override {
    zripmsg(static_cast<JobCode>(code), value, text);
  }

  ZRAPIH* const api;
  Settings settings;

  /// Set by a server that runs a local job for a client, which knows the job by this handle.
  ZRNFB* client = nullptr;
  std::uint32_t client_handle = 0;

 protected:
  ZRBISTAT last_message_;
  /// The error state as it was at the last message or step.
  ZRERR error_;
};

/// What the last local job of a context left out of its collection. The job's log names each.
struct LeftOutFiles {
  /// Files and directories whose paths are longer than `longest_path`.
  int long_paths = 0;
  /// Files and directories that are new to the collection but that the job's user may not read.
  int unreadable = 0;
};

/// Whether the last local job has told its standard error that it indexes in small rounds, since a
/// device of its files has little room.
struct SmallRounds {
  bool told = false;
};

/// What the rounds of the last local job that took effect have done. A job that fails in a later
/// round leaves their documents searchable, and the next job does the rest.
struct RoundsInEffect {
  int documents = 0;
};

/// Starts a job on a collection; a context has one at a time. `program` begins the log's lines.
/// A limit or size below 2048 means the default. Below a `client_threshold` of 0 a server sends
/// only the job's last message.
int zrbistrt(ZRAPIH* api, std::string_view collection, std::string_view program,
             std::int32_t word_data_limit, std::int32_t sort_buffer_size, JobOptions options,
             std::int32_t client_threshold, ZRBIJOB*& job);

/// Resumes a job: 0 while work remains, 1 when it has ended, -1 or -2 when it has failed. Only the
/// code `completed` means that all was done, since an interrupted job gives 1 too. Unless the
/// result is 0 the job is gone. With a negative `wait` a remote job is followed to its end.
int zrbiresm(ZRAPIH* api, ZRBIJOB* job, int wait, bool interrupt, ZRBISTAT& status);

/// Formats the status line of a message; -1 for an unknown code.
int zriprmsg(ZRAPIH* api, std::string& line, std::string_view program, const ZRBISTAT& status);

}  // namespace orvex
