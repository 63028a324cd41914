// The check pass: brings the catalog in line with the documents on the disk. It marks the records
// of changed and vanished files, and adds records for new files and for the members of list files.
// For a rebuild it first empties the index.
#pragma once

#include "engine/index/job/run.h"

namespace orvex {

/// `done` when the next passes have work; `idle_or_more` when they have none.
PassResult zricheck(IndexRun& run);

}  // namespace orvex
