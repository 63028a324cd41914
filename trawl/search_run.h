// One run of the search program, from opening the collections to the last result line.
#pragma once

#include "engine/base/context.h"
#include "trawl/request.h"

namespace trawl {

/// Prints the result lines and gives the exit status: 0; 1 when no collection can be opened; the
/// number of collections that are not indexed; or an engine error.
int run_search(orvex::ZRAPIH* api, const Request& request);

}  // namespace trawl
