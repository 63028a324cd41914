// The two passes that replace the dictionary and postings. The old pair is only read until the new
// one is complete.
#pragma once

#include "engine/index/job/run.h"

namespace orvex {

/// The update pass: merges the sort file into the index. `idle_or_more` when documents still wait.
PassResult zrixup(const IndexRun& run);

/// The vocabulary merge: merges the B-tree into the index, and empties it.
PassResult zriyxmrg(const IndexRun& run);

}  // namespace orvex
