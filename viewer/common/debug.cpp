/*
 * Formats diagnostics to standard error, and does no work while the flag is zero.
 */
#include "viewer/common/debug.h"

#include <cstdarg>
#include <cstdio>

namespace viewer {

int debugFlag = 0;

void dbgprintf(const char* format, ...) {
  if (debugFlag == 0) return;
  std::va_list values;
  va_start(values, format);
  std::vfprintf(stderr, format, values);
  va_end(values);
}

}  // namespace viewer
