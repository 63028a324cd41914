// File > Print: hands the current document to the print spooler in the form that a printer needs.
#pragma once

#include <optional>
#include <string>

#include "viewer/display.h"

namespace viewer {

class PrintCommand {
 public:
  PrintCommand(tessel_base_objects& window, tessel_print_objects& popup,
               const DocumentDisplay& display);

  void open();

 private:
  void do_print();
  std::optional<PageRange> chosen_pages() const;
  std::optional<std::string> job_for(std::optional<PageRange> pages) const;
  void fail(const char* what, const char* advice);

  tessel_base_objects& window_;
  tessel_print_objects& popup_;
  const DocumentDisplay& display_;
};

}  // namespace viewer
