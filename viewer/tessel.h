// The viewer's windows and commands, put together.
#pragma once

#include "viewer/commands/email.h"
#include "viewer/commands/print.h"
#include "viewer/commands/save.h"
#include "viewer/display.h"

namespace viewer {

struct Tessel {
  Tessel();

  tessel_base_objects window;
  tessel_props_objects properties{window.base};
  tessel_print_objects print_popup{window.base};
  tessel_finder_objects finder{window.base};
  DocumentDisplay display{window, properties, print_popup};
  PrintCommand print{window, print_popup, display};
  SaveCommand save{window, display};
  EmailCommand email{window, display};
};

}  // namespace viewer
