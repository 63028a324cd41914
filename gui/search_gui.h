// The search GUI as a whole: its parts, the login, and the way out.
#pragma once

#include <optional>

#include "gui/documents.h"
#include "gui/file_menu.h"
#include "gui/patches.h"
#include "gui/properties.h"
#include "gui/searches.h"
#include "uilib/help_window.h"

namespace gui {

class SearchGui {
 public:
  /// `kvhome` is the installation; `forwarded` is what viewers get of the command line.
  SearchGui(Connection& connection, DebugLog& debug, const std::string& kvhome,
            Arguments forwarded);

  /// Logs in, or shows the login panel. A failure has been explained on standard error.
  bool start();
  /// Serves the user until they quit. Returns the exit status.
  int run(toolkit::Application& application);

 private:
  void do_login();
  bool load_dataset();
  void display_login_message();
  void check_display();
  void destroy_connection();

  Context context_;
  BaseWindow& window_ = context_.window;
  ResultList list_{context_};
  SearchForm form_{context_, list_};
  Searches searches_{context_, form_, list_};
  Transfer transfer_{context_};
  Viewers viewers_;
  Documents documents_{context_, form_, list_, transfer_, viewers_};
  Patches patches_{context_, list_, transfer_};
  Properties properties_{context_, form_};
  FileMenu file_menu_{context_, form_, list_};
  uilib::HelpWindow help_{window_.frame};
  std::optional<GreetingWindow> greeting_;

  int exit_status_ = EXIT_SUCCESS;
};

}  // namespace gui
