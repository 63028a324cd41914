// The open and info operations of the built-in filters.
#pragma once

#include "engine/index/filter_table.h"

namespace orvex {

/// "s": the file itself, or a member of it.
FilterOpen open_file_filter;
FilterInfo describe_file_filter;

/// "rl/name": the index log of a collection, local or remote.
FilterOpen zrfrlfop;
FilterInfo zrfrlfin;

}  // namespace orvex
