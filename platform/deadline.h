// Waiting for a descriptor, but not for ever.
#pragma once

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace platform {

using Deadline = std::chrono::steady_clock::time_point;

/// Waits for any of the poll `events`, and gives those that came. Once the deadline has passed it
/// gives 0 even for a descriptor that is ready, so that a talkative peer cannot outlast it.
inline short wait_until(int fd, int events, Deadline deadline) {
  pollfd wait{fd, static_cast<short>(events), 0};
  while (true) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Deadline::clock::now());
    if (left.count() <= 0) return 0;
    const int count = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (count > 0) return wait.revents;
    if (count < 0 && errno != EINTR) return POLLERR;
  }
}

}  // namespace platform
