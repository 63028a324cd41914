/*
 * Carries out the File menu: it loads and saves searches, and writes, mails or prints the result
 * list. Loading and saving pass a callback to the file chooser, and the saving callbacks read the
 * form or list afresh once a path is known. File, mail and printer all get the text made by
 * print_resultslist. Mail windows live in mails_, several at a time if need be, until they are
 * delivered or cancelled.
 */
#include "gui/file_menu.h"

#include <unistd.h>

#include <algorithm>

#include "gui/core/quillon.h"
#include "gui/core/saved_search.h"
#include "gui/core/spool.h"
#include "platform/mail.h"
#include "platform/process.h"
#include "uilib/footer.h"

namespace gui {

using platform::formatted;
using platform::translate;
using uilib::ChooserAction;

FileMenu::FileMenu(Context& context, SearchForm& form, const ResultList& list)
    : context_(context), form_(form), list_(list) {
  // These conditions go with the menu entries that need input. The actions behind those entries
  // test for themselves as well, since the state may have changed since the menu was shown.
  const auto has_query = [this] { return !form_.read().is_blank(); };
  const auto has_results = [this] { return !list_.empty(); };
  const auto has_link = [this] {
    return list_.selected() != nullptr && offers_only(*list_.selected(), DocumentForm::quillon);
  };
  context_.window.file_button.set_menu(
      {.entries = {
           {translate("Load search..."), [this] { load_search(); }},
           {translate("Save search..."), [this] { save_search(); }, has_query},
           {},
           {translate("Save results to file..."), [this] { save_results_to_file(); }, has_results},
           {translate("Email results..."), [this] { email_results(); }, has_results},
           {translate("Print results"), [this] { print_results(); }, has_results},
           {},
           {translate("Print Quillon doc"), [this] { print_ql_doc(); }, has_link}}});
}

void FileMenu::load_search() {
  context_.choose_file(ChooserAction::load,
                       [this](const auto& path) { return load_search_from_file(path); });
}

bool FileMenu::load_search_from_file(const std::string& path) {
  const auto text = platform::read_file(path);
  if (!text) {
    // Asked only after reading has failed, to choose between the two messages.
    const bool readable = ::access(path.c_str(), R_OK) == 0;
    context_.flash(
        formatted(readable ? translate("Couldn't open %s") : translate("Access denied for %s"),
                  path.c_str()));
    return false;
  }
  // A file that cannot be parsed clears the search in the form, whereas one that could not be read
  // leaves the form as it was.
  const auto form = parse_saved_search(*text);
  if (!form) {
    form_.clear_search();
    context_.flash(translate("Invalid search!"));
    return false;
  }
  form_.load(*form);
  context_.msg(translate("Search loaded"));
  return true;
}

void FileMenu::save_search() {
  // Only the first row counts here. front() needs at least one row, so read() must not return an
  // empty list.
  if (form_.read().rows.front().text.empty()) return context_.flash(translate("Nothing to save!"));
  context_.choose_file(ChooserAction::save,
                       [this](const auto& path) { return save_search_to_file(path); });
}

// Reads the form again, as it may have been edited while the chooser was up. One row with a scope
// is enough to save; a form in which each row lacks one is rejected. That rejection returns true
// although nothing is written, so true does not prove that a file exists. A declined overwrite or
// a failed write returns false.
bool FileMenu::save_search_to_file(const std::string& path) {
  const Form form = form_.read();
  const auto lacks_scope = [](const QueryRow& row) { return row.field.scope.empty(); };
  if (form.is_blank() || std::ranges::all_of(form.rows, lacks_scope)) {
    context_.flash(translate(form.is_blank() ? "Nothing to search on" : "Invalid search!"));
    return true;
  }
  if (!context_.may_overwrite(path)) return false;
  if (platform::write_file(path, saved_search_text(form))) return true;
  context_.flash(translate("Cannot save search"));
  return false;
}

void FileMenu::save_results_to_file() {
  context_.choose_file(ChooserAction::save,
                       [this](const auto& path) { return save_resultslist(path); });
}

bool FileMenu::save_resultslist(const std::string& path) {
  // The list may have been cleared while the chooser was up.
  if (list_.empty()) {
    context_.flash(translate("Nothing to save!"));
    return true;
  }
  // Asked after the test for an empty list, so that nobody has to confirm an overwrite that would
  // not take place.
  if (!context_.may_overwrite(path)) return false;
  if (!platform::write_file(path, print_resultslist(list_.results()))) {
    context_.flash(formatted(translate("Couldn't open %s"), path.c_str()));
    return false;
  }
  context_.msg(formatted(translate("Results saved to %s"), path.c_str()));
  return true;
}

void FileMenu::email_results() {
  if (list_.empty()) return context_.flash(translate("Nothing to email!"));
  const auto path = process_file("searchres");
  const auto body = spooled(path, print_resultslist(list_.results()));
  if (!body)
    return context_.flash(formatted(translate("Couldn't open temp file %s"), path.c_str()));
  // The handlers below keep a reference to this element. A std::list leaves its elements in place
  // when others are added or removed; a vector could move them and leave the references dangling.
  EmailWindow& mail = mails_.emplace_back(context_.window.frame);
  mail.email_text.set_text(*body);
  mail.email_deliver_button.set_on_press([this, &mail] { deliver_email(mail); });
  mail.frame.on_close = [this, &mail] { cancel_email(mail); };
  // Copies the handler, so on_close must be set before this line. Cancelling and closing the
  // window then do the same.
  mail.email_cancel_button.set_on_press(mail.frame.on_close);
  uilib::show_centred(context_.window.frame, mail.frame);
}

// The fields are copied into message first. Mail is sent only if there is a recipient, and success
// closes the window through cancel_email, which destroys it: mail must not be used after that. On
// failure the window stays, with its text, for another try.
void FileMenu::deliver_email(EmailWindow& mail) {
  const platform::Mail message{.to = mail.emailto_field.text(),
                               .subject = mail.emailsubject_field.text(),
                               .cc = mail.emailcc_field.text(),
                               .body = mail.email_text.text()};
  if (!message.to.empty() && platform::send_mail(message)) return cancel_email(mail);
  uilib::flash(mail.frame,
               translate(message.to.empty() ? "No destination specified!"
                                            : "Couldn't send email, wait and try again!"));
  mail.frame.keep_up();
}

// Compares addresses, not contents, because two open windows may hold the same text.
void FileMenu::cancel_email(const EmailWindow& mail) {
  mails_.remove_if([&mail](const EmailWindow& open) { return &open == &mail; });
}

void FileMenu::print_results() {
  if (list_.empty()) return context_.flash(translate("Nothing to print!"));
  const uilib::BusyScope busy(context_.window.frame);
  context_.msg(translate("Print results..."));
  platform::Command command{.arguments = {"lp", "-s"}};
  const auto& printer = context_.preferences.DefaultPrinter;
  // The option and the name form one argument: a printer called hall gives `lp -s -dhall`. Without
  // a name the option is left out and lp picks its default. The list itself goes in as standard
  // input.
  if (!printer.empty()) command.arguments.push_back("-d" + printer);
  if (!platform::run_command(command, print_resultslist(list_.results())).succeeded()) {
    return context_.flash(translate("Couldn't start print job!"));
  }
  context_.msg(translate("Results printed!"));
}

void FileMenu::print_ql_doc() {
  const auto* hit = list_.selected();
  // Handles the null hit before it is dereferenced below, and tells an empty list from one with no
  // row selected.
  if (hit == nullptr)
    return context_.flash(list_.empty() ? "Nothing to print!" : "Nothing selected!");
  if (!offers(*hit, DocumentForm::quillon)) {
    return context_.flash("Selected document is not an Quillon document!");
  }
  // Holds the main window busy until the function returns, whether or not printing succeeds.
  const uilib::BusyScope busy(context_.window.frame);
  if (!print_ql(hit->coll, hit->path, context_.preferences.DefaultPrinter)) {
    context_.flash("Couldn't print Quillon document " + hit->path);
  }
}

}  // namespace gui
