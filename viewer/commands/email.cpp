/*
 * Fills a popup with the current document as text, lets the user edit it and sends it as mail.
 * `open` loads the text by way of a temporary file, and the popup's buttons lead to
 * `deliver_email` or `cancel_email`. The popup holds one message, which stays there until it is
 * sent, cancelled or closed.
 */
#include "viewer/commands/email.h"

#include <unistd.h>

#include "platform/files.h"
#include "platform/mail.h"
#include "platform/process.h"
#include "platform/toolkit/notice.h"
#include "uilib/footer.h"
#include "viewer/commands/save.h"
#include "viewer/common/operands.h"

namespace viewer {
namespace {

using platform::translate;

bool write_as_text(const Document& document, const platform::UniqueFile& output) {
  if (document.kind != DocumentKind::picture) return copy_file(document.path, output.path);
  // The first operand is the file to read, the second the name that goes into the encoded header.
  // The result comes on standard output, hence the open file.
  const auto path = as_operand(document.path);
  return platform::run_command(
             {.arguments = {"/usr/bin/uuencode", path, path}, .output = output.file.get()})
      .succeeded();
}

}  // namespace

EmailCommand::EmailCommand(tessel_base_objects& window, const DocumentDisplay& display)
    : window_(window), display_(display), popup_(window.base) {
  popup_.email_deliver_button.set_on_press([this] { deliver_email(); });
  popup_.email_cancel_button.set_on_press([this] { cancel_email(); });
  popup_.email.on_close = [this] { popup_.email_text.clear(); };
}

void EmailCommand::open() {
  // A second load would replace the text that the user is editing.
  if (popup_.email.is_shown()) return email_error("Can only email 1 file at a time!");
  window_.messages().say("Loading email text...");
  const bool loaded = load_message();
  window_.clear_message();
  if (!loaded) {
    return window_.notice({translate("Couldn't load file into email window!"),
                           translate("The /tmp file system may be full")});
  }
  popup_.email.set_pinned(true);
  uilib::show_centred(window_.base, popup_.email);
  popup_.emailto_field.focus();
}

bool EmailCommand::load_message() {
  const Busy busy(window_);
  const auto file = platform::create_unique("/tmp/tessel.email.");
  if (!file) return false;
  // The editor holds the text after this, so the temporary file goes whether or not the load
  // worked.
  const bool loaded =
      write_as_text(display_.docInfo(), *file) && popup_.email_text.load_file(file->path);
  ::unlink(file->path.c_str());
  return loaded;
}

void EmailCommand::deliver_email() {
  const platform::Mail mail{popup_.emailto_field.text(), popup_.emailsubject_field.text(),
                            popup_.emailcc_field.text(), popup_.email_text.text()};
  if (mail.to.empty()) return email_error("No destination specified!");
  const uilib::BusyScope busy(popup_.email);
  // On failure the popup keeps its text, so the user can press the button again.
  if (!platform::send_mail(mail)) return email_error("Couldn't send email, wait and try again!");
  // Sending ends like cancelling: the text is cleared, but the address fields are left as they
  // are.
  cancel_email();
}

void EmailCommand::cancel_email() {
  popup_.email_text.clear();
  popup_.email.set_pinned(false);
  popup_.email.hide();
}

void EmailCommand::email_error(const char* message) {
  toolkit::show_notice(popup_.email, {translate(message)}, {translate("Ok")});
  // The message would be lost with a popup whose pushpin the user has pulled.
  popup_.email.keep_up();
}

}  // namespace viewer
