// A modal message that waits for one of its buttons.
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/frame.h"

namespace toolkit {

/// Shows the texts, one below the other, and returns the index of the button pressed. A text may
/// hold newlines. Return presses the first button; Escape or closing the window, the last.
///
/// The frame need not be shown, nor the loop running. No timer or watch is served meanwhile.
int show_notice(Frame& over, const std::vector<std::string>& texts,
                const std::vector<std::string>& buttons);

}  // namespace toolkit
