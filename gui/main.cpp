// search, the search GUI: search [-server HOST] [-debug] [window options]
#include <csignal>
#include <cstdio>

#include "gui/search_gui.h"
#include "platform/environment.h"
#include "uilib/spawn.h"

int main(int argc, char** argv) {
  using platform::translate;
  using uilib::exit_failed_to_start;

  // Kept as given for spawn_setup and spawned; the toolkit and the option parser get a copy.
  const gui::Arguments command_line(argv, argv + argc);
  const auto kvhome = platform::environment("AVERINHOME");
  // This message is not translated, because the path of the translations is built from this very
  // variable.
  if (!kvhome) {
    std::fprintf(stderr, "%s error - AVERINHOME not set!\n", argv[0]);
    return exit_failed_to_start;
  }
  platform::use_text_domain("ZEPH_AVERIN_LABELS", *kvhome + "/text/locale");
  uilib::set_help_path(*kvhome);
  // A write to a server or viewer that has gone fails, and is dealt with there.
  std::signal(SIGPIPE, SIG_IGN);

  auto arguments = command_line;
  // Does nothing on purpose: Xlib's default handler would end the program on a protocol error.
  const auto catch_errors = [](const toolkit::ProtocolError&) {};
  const auto application = toolkit::Application::start(arguments, {.on_x_error = catch_errors});
  if (!application) {
    std::fprintf(stderr, translate("%s: Couldn't init xview!\n"), argv[0]);
    return exit_failed_to_start;
  }
  const auto options = gui::Options::parse(arguments);
  if (!options) {
    std::fputs(translate("Invalid argument (must specify server!)\n"), stderr);
    return EXIT_FAILURE;
  }

  // debug and connection are declared before search, which is built on them, and so are destroyed
  // after it.
  gui::DebugLog debug(options->debug);
  gui::Connection connection(options->server, debug);
  if (!connection.open_connection(gui::Connection::Voice::aloud)) {
    std::fprintf(stderr, translate("%s Couldn't initialize connection to %s\n"), argv[0],
                 connection.host().c_str());
    return exit_failed_to_start;
  }
  gui::SearchGui search(connection, debug, *kvhome,
                        gui::forker_setup(uilib::spawn_setup(command_line)));
  // A failed start returns before spawned is called, so spawned is reached only with the GUI
  // started.
  if (!search.start()) return exit_failed_to_start;
  uilib::spawned(command_line);
  return search.run(*application);
}
