// pelmar [-test directory] [window options]: fills in service requests and sends them by mail.

#include <cerrno>
#include <iostream>

#include "mailer/mailer_window.h"
#include "mailer/notices.h"
#include "platform/environment.h"
#include "platform/toolkit/application.h"
#include "uilib/spawn.h"

namespace mailer {
namespace {

using Arguments = std::vector<std::string>;

constexpr int exit_bad_test_option = 255;

// Empty when the option lacks its directory.
std::optional<std::string> take_test_directory(Arguments& arguments) {
  const auto option = std::find(arguments.begin() + 1, arguments.end(), "-test");
  if (option == arguments.end()) return std::nullopt;
  // With -test as the last argument, the empty text tells main() to give up, whereas nullopt means
  // that the option was not given.
  if (option + 1 == arguments.end()) return "";
  const auto directory = option[1];
  // directory is a copy because erase() invalidates option. Both words go, so pelmar -test /t -x
  // reaches the toolkit as pelmar -x.
  arguments.erase(option, option + 2);
  return directory;
}

int give_up_starting(const Arguments& arguments) {
  uilib::spawned(arguments);
  return uilib::exit_failed_to_start;
}

int run(toolkit::Application& application, const Arguments& arguments,
        const std::string& pelmarhome, const std::string& lib_dir) {
  // The frame exists before anything is checked, so the problems below can be shown as notices in
  // it. It also has to outlive window, which keeps a reference to it.
  toolkit::Frame base({.title = frame_title, .size = {541, 454}});

  const auto templates = fill_in_menu(lib_dir);
  if (const int cause = errno; !templates) {
    show_fatal_error(base, {"Template directory open failed", lib_dir, cause});
    return EXIT_FAILURE;
  }
  // A template that cannot be read costs a notice and not the start, as long as others fill the
  // menu.
  for (const auto& problem : templates->unreadable) show_error(base, problem);
  if (templates->call_types.empty()) {
    show_fatal_error(base, {"No templates found!", ""});
    return give_up_starting(arguments);
  }

  const auto configuration_file = find_configfile(lib_dir);
  if (const int cause = errno; !configuration_file) {
    show_fatal_error(base, {"Couldn't find config file!", lib_dir, cause});
    return give_up_starting(arguments);
  }
  Configuration configuration(*configuration_file);
  if (const auto problem = configuration.load_database()) {
    show_fatal_error(base, *problem);
    return EXIT_FAILURE;
  }

  uilib::spawned(arguments);
  MailerWindow window(base, {pelmarhome, templates->call_types, std::move(configuration)});
  application.run(base);
  // The event loop also returns when fail() has closed the frame, so the window is asked how it
  // ended.
  return window.has_failed() ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace
}  // namespace mailer

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  const auto test_directory = mailer::take_test_directory(arguments);
  // Only an option without its directory matches: nullopt compares unequal to the empty text and
  // goes on to the normal start.
  if (test_directory == "") {
    std::cout << "No template dir specified in test mode\n";
    return mailer::exit_bad_test_option;
  }

  const auto catch_errors = [](const std::string&, toolkit::Severity) {};
  const auto application = toolkit::Application::start(arguments, {.on_error = catch_errors});
  if (!application) {
    std::cerr << argv[0] << ": couldn't initialize! (DISPLAY set wrong?)\n";
    return mailer::give_up_starting(arguments);
  }
  // Needed even with -test, as the icon and the help text are read from there.
  const auto pelmarhome = platform::environment("PELMARHOME");
  if (!pelmarhome) {
    std::cerr << argv[0] << " error - PELMARHOME not set!\n";
    return mailer::give_up_starting(arguments);
  }
  uilib::set_help_path(*pelmarhome);
  return mailer::run(*application, arguments, *pelmarhome,
                     test_directory.value_or(*pelmarhome + "/lib/templates"));
}
