// overview [-norwick] [window options]: the window from which the tools of the suite are started.

#include <iostream>

#include "launcher/launcher_window.h"
#include "platform/environment.h"
#include "platform/toolkit/application.h"

namespace {

constexpr int exit_no_display = 255;

void catch_errors(const std::string& text, toolkit::Severity severity) {
  // Errors that aren't fatal are dropped without a message.
  if (severity == toolkit::Severity::fatal) std::cerr << text << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  uilib::Spawner spawner(uilib::spawn_setup(arguments));
  // Chosen before the toolkit is given the arguments, because "-norwick" counts only in first
  // place.
  const auto& edition = launcher::choose_edition(arguments);

  const auto application = toolkit::Application::start(arguments, {.on_error = catch_errors});
  if (!application) return exit_no_display;
  const auto averinhome = platform::environment("AVERINHOME");
  // Checked after the display, so if both are missing the exit code is 255.
  if (!averinhome) {
    std::cerr << argv[0] << " error - AVERINHOME not set!\n";
    return uilib::exit_failed_to_start;
  }

  launcher::LauncherWindow window(edition, {*averinhome, platform::environment("PELMARHOME")},
                                  spawner);
  // open_with_help() only sets a handler for the window's appearance, so it has to be called
  // before run().
  if (launcher::note_first_start(edition)) window.open_with_help();
  uilib::set_help_path(*averinhome);
  uilib::spawned(arguments);
  application->run(window.frame());
  return EXIT_SUCCESS;
}
