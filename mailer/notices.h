// The mailer's error notices.
#pragma once

#include "mailer/requests/problem.h"
#include "platform/toolkit/notice.h"

namespace mailer {

/// Each returns when the user has pressed the button.
inline void show_error(toolkit::Frame& frame, const Problem& problem) {
  toolkit::show_notice(
      frame, {"The following error has been encountered:\n", problem.message(), ""}, {"Continue"});
}

/// Says that the program will exit, which is left to the caller.
inline void show_fatal_error(toolkit::Frame& frame, const Problem& problem) {
  toolkit::show_notice(frame,
                       {"The following error has been encountered:\n", problem.message(),
                        "\nThis application will now exit - please\n"
                        "report the above message to your Systems Administration staff."},
                       {"Quit"});
}

}  // namespace mailer
