// The diagnostics that -debug turns on.
#pragma once

namespace viewer {

/// The number of -debug options. It is global because libtiff's handlers get no context.
extern int debugFlag;

/// Writes to standard error when `debugFlag` is set.
[[gnu::format(printf, 1, 2)]] void dbgprintf(const char* format, ...);

}  // namespace viewer
