// The two kinds of index job.
#pragma once

#include <memory>

#include "engine/index/job.h"
#include "engine/store/configuration.h"

namespace orvex {

/// The results of resuming a job.
namespace job_result {
inline constexpr int running = 0;
inline constexpr int ended = 1;
inline constexpr int failed = -1;
inline constexpr int failed_without_log = -2;
}  // namespace job_result

std::unique_ptr<ZRBIJOB> make_local_job(ZRAPIH* api, ZRBIJOB::Settings settings,
                                        const ZRCFGLOC& location);
/// Starts the job on the collection's server. Null on failure.
std::unique_ptr<ZRBIJOB> start_remote_job(ZRAPIH* api, ZRBIJOB::Settings settings,
                                          const ZRCFGLOC& location);

}  // namespace orvex
