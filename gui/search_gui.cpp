/*
 * Takes the program from its first contact with the server to its exit. start either logs in
 * implicitly or shows the login panel and leaves the rest to do_login; both ways meet in
 * load_dataset, which fills the form and sets the search side going. run then serves events until
 * the main frame closes. The dismiss button, the signals and a failed load after login all close
 * that frame, so destroy_connection does the cleaning up in each case.
 */
#include "gui/search_gui.h"

#include <csignal>
#include <cstdio>

#include "uilib/spawn.h"

namespace gui {

using platform::formatted;
using platform::translate;

SearchGui::SearchGui(Connection& connection, DebugLog& debug, const std::string& kvhome,
                     Arguments forwarded)
    : context_(connection, debug), viewers_(context_, std::move(forwarded)) {
  window_.frame.set_icon(toolkit::Bitmap::load(kvhome + "/lib/search.pbm"));
  window_.login_button.set_on_press([this] { do_login(); });
  window_.password.set_on_return([this] { do_login(); });
  window_.dismiss_button.set_on_press([this] { window_.frame.close(); });
  // The path is captured as a value of its own, since `kvhome` is only a reference to the caller's
  // string.
  window_.help_button.set_on_press([this, file = kvhome + "/lib/search.help"] {
    help_.help_text(layout::titled("%s (help)"), file, uilib::WK_PLACE_CENTRE);
  });
  // Comes before start so that the user's time limit already applies to the first calls to the
  // server. It also needs the form and the connection, which the members declared earlier provide.
  properties_.load_defaults();
}

bool SearchGui::start() {
  auto& connection = context_.connection;
  // No answer is not yet a failure. The attributes then count as 0, so the patch button stays
  // hidden, no login panel appears and the implicit login below decides.
  const auto answer = connection.server_attributes();
  if (!answer) std::fputs(translate("Connecting to Averin v2.0 server...\n"), stderr);
  const int attributes = answer.value_or(0);
  context_.debug.dbgprintf("Server attr: %d\n", attributes);
  window_.get_patch_button.set_shown((attributes & okv::patches_offered) != 0);
  if ((attributes & okv::login_required) != 0) {
    window_.layout_login(true);
    // True means only that the window can be served; the datasets are loaded once do_login
    // succeeds.
    return true;
  }

  if (!connection.log_in_implicitly()) {
    std::fprintf(stderr, translate("%s error connecting to server!\n"), program_label);
    return false;
  }
  if (!load_dataset()) {
    std::fprintf(stderr, translate("%s error loading datasets, exiting!\n"), program_label);
    return false;
  }
  // Only then is there a place to centre the greeting on.
  window_.frame.on_appear = [this] {
    window_.frame.on_appear = nullptr;
    display_login_message();
  };
  return true;
}

int SearchGui::run(toolkit::Application& application) {
  toolkit::Timer display_check;
  display_check.start(std::chrono::seconds(1), [this] { check_display(); });
  // The port mapper's entry, the viewers and their files must not outlive us.
  std::list<toolkit::SignalWatch> endings;
  // Closing the frame, instead of letting the signal end the process, gives on_close its chance to
  // run. A std::list never moves its elements, so a watch already started stays where it is when
  // the next is added.
  for (const int signal : {SIGTERM, SIGINT}) {
    endings.emplace_back().start(signal, [this] { window_.frame.close(); });
  }
  window_.frame.on_close = [this] { destroy_connection(); };
  application.run(window_.frame);
  // Still EXIT_SUCCESS unless do_login could not load the datasets.
  return exit_status_;
}

void SearchGui::do_login() {
  const std::string user = window_.login.text();
  const std::string password = window_.password.text();
  if (user.empty() || password.empty()) {
    return context_.flash(translate("Login and Password information *must* be filled in"));
  }
  context_.msg(translate("Logging into averin..."));
  if (!context_.connection.log_in(user, password)) {
    // The panel stays up with both fields as typed, ready for another try.
    return context_.flash(translate("Invalid login/password combination!"));
  }
  // Emptied once accepted, so that the password does not linger in the hidden field.
  window_.password.set_text("");
  window_.layout_login(false);
  if (!load_dataset()) {
    context_.Notice(
        {translate("FATAL ERROR"), "   ", translate("Couldn't get datasets from server!")});
    // Set before the frame closes, because closing ends the loop in run, which returns this value.
    exit_status_ = uilib::exit_failed_to_start;
    return window_.frame.close();
  }
  context_.msg(formatted(translate("User %s logged in"), user.c_str()));
  display_login_message();
}

// Both callers get here only after a login has succeeded. On failure the form is left untouched
// and the caller reports the error in its own way, on standard error or in a notice.
bool SearchGui::load_dataset() {
  auto datasets = context_.connection.load_dataset();
  if (!datasets) return false;
  form_.set_datasets(std::move(*datasets));
  searches_.begin();
  window_.rows.front().searchtext_field.focus();
  return true;
}

void SearchGui::display_login_message() {
  auto text = context_.connection.greeting();
  // A server without a greeting causes no window at all.
  if (!text) return;
  greeting_.emplace(window_.frame);
  greeting_->message_text.set_text(std::move(*text));
  greeting_->frame.on_close = [this] { greeting_.reset(); };
  uilib::show_centred(window_.frame, greeting_->frame);
}

void SearchGui::check_display() {
  constexpr int colour_depth = 8;
  // A 1-bit screen gets the notice; 8 bits and more do not.
  if (toolkit::screen_depth() >= colour_depth) return;
  context_.Notice({translate("This system may not be able to display"),
                   translate("all of the available documents. The Averin"),
                   translate("Tesseler may display a blank window for some"),
                   translate("PostScript documents. These documents are available,"),
                   translate("and can be printed. All documents can be displayed on"),
                   translate("systems equipped with a color monitor."), "  ",
                   translate("Contact your Vantle Sales Representative for information"),
                   translate("about upgrading your system.")});
}

void SearchGui::destroy_connection() {
  // A failed farewell is only reported: the viewers are removed all the same.
  if (!context_.connection.quit()) context_.flash(translate("Couldn't send quit message!\n"));
  viewers_.remove_all();
  context_.debug.dbgprintf("destroy_connection:  goodbye!\n\n");
}

}  // namespace gui
