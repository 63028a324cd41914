// The word pass: reads the documents that are not in the index yet, and leaves their words, and the
// numbers of the documents to remove, in the sort file. It stops at the job's word-data limit.
//
// A record whose words or removal are in the sort file gets the status `queued`, and no other
// record keeps it: the update pass takes that status to mean that its work is done.
#pragma once

#include "engine/index/job/run.h"

namespace orvex {

/// `done` when the sort file is ready for an update; `idle_or_more` when there is nothing to
/// update.
PassResult zriwpar(IndexRun& run);

}  // namespace orvex
