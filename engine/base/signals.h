// Break signals that work loops poll for, and alarms that end time slices.
#pragma once

#include <array>
#include <csignal>

#include "engine/base/context.h"

namespace orvex {

/// Counts the break signals caught.
extern volatile std::sig_atomic_t zrubrflg;

using SignalHandler = void (*)(int);
using Disposition = struct sigaction;
/// Those of SIGINT, SIGQUIT, SIGHUP and SIGTERM.
using BreakDispositions = std::array<Disposition, 4>;

/// Installs a handler, unless the signal is ignored: what the parent ignored stays ignored.
int zrsinstl(int signal, Disposition* previous, SignalHandler handler);

/// Traps the break signals and clears the counter; restores them. 0, or minus the failures.
int zrustrap(ZRAPIH* api, BreakDispositions& saved);
int zrusrest(ZRAPIH* api, const BreakDispositions& saved);
/// Traps them for good, and returns its argument.
int zrubreak(int value);

/// Starts one of five alarms, which share SIGALRM and run in whole seconds. Its slot, or -1.
int zrusalrm(ZRAPIH* api, int milliseconds);
/// 1 while the alarm runs, 0 once it has expired, -1 for a slot that is not in use.
int zrutalrm(ZRAPIH* api, int slot);
/// Frees the slot.
int zrucalrm(ZRAPIH* api, int slot);

}  // namespace orvex
