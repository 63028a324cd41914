// Waiting for a descriptor, but not for ever.
#pragma once

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <span>

namespace platform {

using Deadline = std::chrono::steady_clock::time_point;

/// Polls until an event comes. Once the deadline has passed it gives false even for a descriptor
/// that is ready, so that a talkative peer cannot outlast it.
inline bool wait_until(std::span<pollfd> waits, Deadline deadline) {
  while (true) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Deadline::clock::now());
    if (left.count() <= 0) return false;
    const int count = ::poll(waits.data(), waits.size(), static_cast<int>(left.count()));
    if (count > 0) return true;
    if (count < 0 && errno != EINTR) return false;
  }
}

/// The same for one descriptor: gives the events that came, or 0.
inline short wait_until(int fd, int events, Deadline deadline) {
  pollfd wait{fd, static_cast<short>(events), 0};
  return wait_until({&wait, 1}, deadline) ? wait.revents : short{0};
}

}  // namespace platform
