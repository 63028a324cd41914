// tessel, the document viewer. With -averin it shows whatever the search GUI hands it; otherwise,
// the file on its command line.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/environment.h"
#include "platform/toolkit/application.h"
#include "viewer/common/command_line.h"
#include "viewer/common/debug.h"
#include "viewer/pipe_link.h"
#include "viewer/tessel.h"

namespace viewer {
namespace {

void use_installation() {
  const auto home = platform::environment("AVERINHOME");
  if (!home) return;
  const auto desktop = platform::environment("BREVANTHOME").value_or("");
  ::setenv("HELPPATH", (desktop + "/lib/help:" + *home + "/lib").c_str(), 1);
  platform::use_text_domain("ZEPH_TESSEL_LABELS", *home + "/text/locale");
}

void xerror_interpose(const toolkit::ProtocolError& error) {
  std::fprintf(stderr,
               "\nX Error (intercepted): %s\n"
               "Major Request Code   : %d\n"
               "Minor Request Code   : %d\n"
               "Resource ID (XID)    : %lu\n"
               "Error Serial Number  : %lu\n",
               error.text.c_str(), error.request_code, error.minor_code, error.resource,
               error.serial);
  std::abort();
}

int run_piped(toolkit::Application& application) {
  Tessel tessel;
  // It stays in the buffer until the exit, so the GUI hears that we are ready first.
  std::fputs("tessel: Forker starting...\n", stdout);
  const PipeLink link(tessel.window, tessel.display);
  application.run(tessel.window.base);
  // The GUI made the file for us, and may no longer be there to remove it.
  ::unlink(tessel.display.docInfo().path.c_str());
  return EXIT_SUCCESS;
}

int run_standalone(toolkit::Application& application, std::span<const std::string> arguments) {
  const auto document = parse_args(arguments);
  if (!document) {
    std::fputs(platform::translate("No file to view!\n"), stderr);
    return EXIT_FAILURE;
  }
  Tessel tessel;
  tessel.display.view_file(*document);
  application.run(tessel.window.base);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace viewer

int main(int argc, char** argv) {
  using namespace viewer;
  std::vector<std::string> arguments(argv, argv + argc);
  debugFlag = static_cast<int>(std::ranges::count(arguments, "-debug"));
  const bool piped = std::ranges::count(arguments, "-averin") > 0;
  use_installation();

  const auto application = toolkit::Application::start(arguments, {.on_x_error = xerror_interpose});
  if (!application) {
    std::fputs("tessel: cannot open the display\n", stderr);
    return EXIT_FAILURE;
  }
  std::signal(SIGPIPE, SIG_IGN);
  return piped ? run_piped(*application)
               : run_standalone(*application, std::span(arguments).subspan(1));
}
