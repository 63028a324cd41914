// The viewer's end of its pipes to the search GUI: documents come in on standard input, and
// requests for their neighbours go out on standard output.
#pragma once

#include "platform/toolkit/notifier.h"
#include "viewer/display.h"

namespace viewer {

class PipeLink {
 public:
  /// Starts to listen, and tells the GUI so.
  PipeLink(tessel_base_objects& window, DocumentDisplay& display);

 private:
  void new_file();
  void detach();

  tessel_base_objects& window_;
  DocumentDisplay& display_;
  toolkit::InputWatch input_;
};

}  // namespace viewer
