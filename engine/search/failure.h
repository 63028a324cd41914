// The stop flag, and the report of a failure inside a search.
#pragma once

#include "engine/base/context.h"

namespace orvex {

/// Set by the first such failure. No search runs after it until the engine is started again.
extern Error zrsquit;

/// Stops the search, and says so in one line on standard error unless it was stopped already.
void zrserror(ZRAPIH* api, Site who, int code);

}  // namespace orvex
