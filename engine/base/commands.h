// Running other programs for the engine's callers, directly or through a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/context.h"

namespace orvex {

enum class Run : std::uint8_t {
  bourne_shell = 0x01,
  c_shell = 0x02,
  in_place = 0x04,  ///< The program replaces this process.
  no_wait = 0x08,
  light = 0x10,  ///< The child keeps our descriptors, and `prepare` runs in the parent.
  user_shell = 0x20,
  prepare_in_child = 0x40,  ///< Even with `light`.
};
AVERIN_FLAG_BITS(Run);

/// Runs a program; without a shell its arguments are split at blanks, quotes honoured. `prepare`
/// is called just before the program starts. While it runs, SIGTERM is passed on to it. The wait
/// status, the process id with `no_wait`, or -1 when it could not be started.
int zrutst(ZRAPIH* api, const std::string& program, const std::string& arguments, Flags<Run> how,
           const std::function<void()>& prepare = {});

}  // namespace orvex
