// File > Email: puts the current document in a message that the user can edit and send.
#pragma once

#include "viewer/display.h"

namespace viewer {

class EmailCommand {
 public:
  EmailCommand(tessel_base_objects& window, const DocumentDisplay& display);

  void open();

 private:
  bool load_message();
  void deliver_email();
  void cancel_email();
  void email_error(const char* message);

  tessel_base_objects& window_;
  const DocumentDisplay& display_;
  tessel_email_objects popup_;
};

}  // namespace viewer
