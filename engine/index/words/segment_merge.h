// Merging sorted segments.
#pragma once

#include <cstddef>

#include "engine/index/words/segments.h"

namespace orvex {

/// How many segments can be merged at once in this much memory.
int merge_width(std::size_t memory);

/// One merge pass: every `merge_width` segments of the input become one. Returns the number of
/// segments written; 0 after a failure or an interruption.
int zrimmrg(const IndexRun& run, const RecordFile& input, int segments, const RecordFile& output,
            std::size_t memory);

}  // namespace orvex
