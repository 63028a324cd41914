// Deciding, from the state of a collection's files, what an index job has to do.
#pragma once

#include "engine/index/job/run.h"

namespace orvex {

/// Examines the index files, turns on the options that their state calls for, converts an old
/// catalog, and returns the job's first step.
JobCode plan_job(IndexRun& run);

/// The step that follows the check pass, or takes its place.
JobCode step_after_check(const IndexRun& run);

/// Converts a catalog to the current format: 1 when records were rewritten, 0 when not, or -1.
int zrconvrt(ZRAPIH* api, ZRBHANDLE collection, std::string_view name, const IndexLog& log);

}  // namespace orvex
