/*
 * Builds the mailer's window and carries out its commands. A new service refills the request
 * types, and either choice leads to change_template(), which reads the template file and replaces
 * the form, the summary rule and the recipient. The delivery commands gather the widgets' contents
 * into a Request, hand it to deliver(), and go on to quit or clear only when no problem comes
 * back. A problem the user can get past is shown as a notice, while fail() also closes the frame
 * and sets failed_, which decides the program's exit code.
 */
#include "mailer/mailer_window.h"

#include <cerrno>

#include "mailer/notices.h"
#include "platform/files.h"
#include "uilib/footer.h"

namespace mailer {
namespace {

using toolkit::ChoiceStyle;
using uilib::msg;

constexpr int destination_columns = 25;
// A longer recipient is cut to this, not refused.
constexpr std::size_t longest_recipient = 79;

}  // namespace

// The callbacks capture this and the groups hold pointers to members, so the object must stay
// where it was built. Members are built in the order of the class, which puts each panel before
// its items and the items before the group that lists them.
MailerWindow::MailerWindow(toolkit::Frame& base, Site site)
    : base_(base),
      site_(std::move(site)),
      primary_panel_(base_, {.border = true}),
      button_deliver_(primary_panel_, {.label = "Deliver",
                                       .help_key = "pelmar:button_deliver",
                                       .menu = deliver_menu(),
                                       .click_chooses_default = true}),
      button_load_defaults_(primary_panel_, {.label = "Load Defaults",
                                             .help_key = "pelmar:button_load_defaults",
                                             .on_press = [this] { load_defaults(); }}),
      button_clear_(primary_panel_, {.label = "Clear",
                                     .help_key = "pelmar:button_clear",
                                     .on_press = [this] { clear_display(); }}),
      help_button_(primary_panel_, {.label = "Help...",
                                    .help_key = "pelmar:help_button",
                                    .on_press = [this] { display_help(); }}),
      action_group_(
          {.arrangement = uilib::GROUP_ARRANGE_ROW,
           .members = {&button_deliver_, &button_load_defaults_, &button_clear_, &help_button_},
           .anchor = {.target = &primary_panel_},
           .row_align = uilib::RowAlign::middles,
           .gap_x = 15}),
      call_type_(primary_panel_, {.label = "Service:",
                                  .help_key = "pelmar:call_type",
                                  .style = ChoiceStyle::stack,
                                  .on_choice = [this](int) { change_call_type(); }}),
      service_type_(primary_panel_, {.label = "Request Type:",
                                     .help_key = "pelmar:service_type",
                                     .style = ChoiceStyle::stack,
                                     .on_choice = [this](int) { change_template(); }}),
      template_destination_(primary_panel_, {.label = "Email dest:",
                                             .help_key = "pelmar:template_destination",
                                             .columns = destination_columns,
                                             .read_only = true,
                                             .framed = false}),
      template_cc_(
          primary_panel_,
          {.label = "CC:", .help_key = "pelmar:template_cc", .columns = 24, .capacity = 255}),
      dest_group_({.arrangement = uilib::GROUP_ARRANGE_ROW,
                   .members = {&template_destination_, &template_cc_},
                   .row_align = uilib::RowAlign::bottoms,
                   .gap_x = 5}),
      description_group_({.arrangement = uilib::GROUP_ARRANGE_COLUMN,
                          .members = {&call_type_, &service_type_, &dest_group_},
                          .anchor = uilib::below(action_group_, toolkit::Panel::item_gap),
                          .column_align = uilib::ColumnAlign::values,
                          .gap_y = 4}),
      fields_panel_(base_, {.border = true, .help_key = "pelmar:fields_panel", .scrolls = true}),
      text_panel_(base_),
      message_call_text_(text_panel_, {.label = "ADDITIONAL TEXT:", .position = {10, 8}}),
      text_(base_, {.size = {0, 150}, .help_key = "pelmar:text"}),
      help_(base_) {
  base_.set_icon(toolkit::Bitmap::load(site_.pelmarhome + "/lib/images/pelmar-icon.pbm"));
  text_panel_.fit();
  std::vector<std::string> labels;
  for (const auto& type : site_.call_types) labels.push_back(type.menu_label());
  call_type_.set_entries(labels);
  // Needs the entries set above: call_type() looks the type up by the menu's value with at(),
  // which throws when there is none.
  change_call_type();
}

// The first entry is also what a plain click on Deliver runs, so its place matters.
toolkit::Menu MailerWindow::deliver_menu() {
  return {.entries = {{"Deliver - Leave Message Intact", [this] { deliver_and_leave(); }},
                      {"Deliver - Quit Window", [this] { deliver_and_quit(); }},
                      {"Deliver - Clear Window", [this] { deliver_and_clear(); }}}};
}

void MailerWindow::deliver_and_leave() {
  if (send_request("Composing email message...")) msg(base_, "Message sent.");
}

void MailerWindow::deliver_and_quit() {
  if (!send_request("Composing mail message...")) return;
  msg(base_, "Exiting...");
  base_.close();
}

void MailerWindow::deliver_and_clear() {
  if (!send_request("Composing mail message...")) return;
  msg(base_, "Clearing template...");
  clear_display();
}

// Returns true when deliver() reports no problem. The progress text then stays in the footer for
// the caller to replace, while after a failure it is cleared once the notice has been dismissed.
bool MailerWindow::send_request(const std::string& progress) {
  msg(base_, progress);
  const auto problem = deliver(current_request(), mail_program());
  if (!problem) return true;
  show_error(base_, *problem);
  msg(base_, "");
  return false;
}

// form_ holds a value by the time a command can run, as the constructor fills it through
// change_template().
Request MailerWindow::current_request() const {
  Request request{.destination = template_destination_.text(),
                  .carbon_copy = template_cc_.text(),
                  .template_id = template_id_,
                  .call_type = call_type().name,
                  .answers = form_->answers(),
                  .summary_rule = summary_rule_};
  // Entry 0 is New Call, which the mail does not mention. Status Request has a higher value and
  // appears there as the SERVICE TYPE.
  if (service_type_.value() > 0) request.request_type = service_type_.text();
  // Changing the template does not empty the text, so what was typed for an earlier one must stay
  // out while the view is hidden.
  if (text_.is_shown()) request.description = text_.text();
  return request;
}

void MailerWindow::load_defaults() {
  const uilib::BusyScope busy(base_);
  if (site_.configuration.has_changed()) {
    msg(base_, "The configuration has changed, reloading...");
    if (const auto problem = site_.configuration.load_database()) return fail(*problem);
  }
  msg(base_, "Loading defaults...");
  auto fields = form_->free_text_fields();
  fields.push_back(&template_cc_);
  for (auto* field : fields) {
    // The label HOST: is looked up as Default/HOST. A field without such an entry keeps what the
    // user typed, while a command that prints nothing empties it.
    if (const auto value = site_.configuration.default_for(field->label())) field->set_text(*value);
  }
  base_.set_left_footer("");
}

// The recipient belongs to the template and not to the user's input, so it stays.
void MailerWindow::clear_display() {
  form_->clear();
  template_cc_.set_text("");
  text_.clear();
  base_.set_left_footer("");
}

void MailerWindow::display_help() {
  help_.help_text(std::string(frame_title) + " (help)", site_.pelmarhome + "/lib/pelmar.help",
                  uilib::WK_PLACE_CENTRE);
}

// change_template() uses the menu's value as an index into request_types, so the names go in first
// and in the same order.
void MailerWindow::change_call_type() {
  std::vector<std::string> names;
  for (const auto& type : call_type().request_types) names.push_back(type.name);
  service_type_.set_entries(names);
  change_template();
}

void MailerWindow::change_template() {
  base_.set_busy(true);
  msg(base_, "Reading template...");
  // Starting from an empty form means that, if the file cannot be read, neither the old fields nor
  // the old summary rule stay behind, and form_ still holds a value.
  form_.emplace(fields_panel_, std::vector<FormItem>());
  summary_rule_.reset();
  set_actions_active(create_fields(call_type().request_types.at(service_type_.value()).path));

  // The recipient's field may have changed its width, so the row is laid out before the panels are
  // fitted, and the panels before the frame around them.
  dest_group_.group_layout();
  primary_panel_.fit();
  fields_panel_.fit();
  base_.fit();
  base_.set_left_footer("");
  base_.set_busy(false);

  // After fail() the user has already been told why.
  if (failed_ || !template_destination_.text().empty()) return;
  show_error(base_, {"No destination email address!\n"
                     "The email template should have !Recipient defined, or a default email\n"
                     "address needs to be given in the pelmar.cf configuration file.\n\n"
                     "Please contact your administrator"});
}

// Returns whether there is a form to deliver. The recipient in the configuration is required even
// if the template names its own.
bool MailerWindow::create_fields(const std::string& path) {
  const auto contents = platform::read_file(path);
  // errno is copied straight after the read, before another call can change it.
  if (const int cause = errno; !contents) {
    show_error(base_, {"Cannot access", path, cause});
    return false;
  }
  const auto usual_recipient = site_.configuration.config(destination_key);
  if (!usual_recipient) {
    fail({"Configuration database lookup failed", destination_key, ENOKEY});
    return false;
  }

  // Passes on the part after the last slash, so /t/disk.7-b gives disk.7-b.
  const auto parsed = parse_template(*contents, path.substr(path.rfind('/') + 1));
  template_id_ = parsed.id.value_or(template_id_);
  summary_rule_ = parsed.summary_rule;
  set_destination(parsed.recipient.value_or(*usual_recipient).substr(0, longest_recipient));
  text_panel_.set_shown(parsed.wants_description);
  text_.set_shown(parsed.wants_description);
  fields_panel_.set_fills(!parsed.wants_description);

  // emplace() destroys the old form, and its items with it, before it builds the new one. The
  // pointers point into the new form and last only until the next emplace().
  const auto fields = form_.emplace(fields_panel_, parsed.items).free_text_fields();
  // A template may offer choices only, and front() and back() need at least one field.
  if (fields.empty()) return true;
  fields.front()->focus();
  fields.back()->set_on_key([this](const auto& event) { return jump_to_desc(event); });
  return true;
}

// The user must be able to see all of where the request goes.
void MailerWindow::set_destination(const std::string& recipient) {
  template_destination_.set_text(recipient);
  // Back to the usual width first, or a field widened for an earlier address would stay wide. 25
  // characters still fit, 26 widen it.
  template_destination_.set_columns(destination_columns);
  if (recipient.size() > destination_columns) template_destination_.fit_to_text();
}

// From the last field, the keys that end a field lead on to the additional text.
bool MailerWindow::jump_to_desc(const toolkit::KeyEvent& event) {
  // Shift+Tab is left out, as it leads backwards.
  const bool ends_field = event.key == toolkit::Key::enter || event.character == '\n' ||
                          (event.key == toolkit::Key::tab && !event.shift);
  if (!ends_field || !text_.is_shown()) return false;
  text_.focus();
  return true;
}

// Help and the two choices at the top are left alone, so after a template that failed the user can
// still pick another.
void MailerWindow::set_actions_active(bool active) {
  button_deliver_.set_active(active);
  button_load_defaults_.set_active(active);
  button_clear_.set_active(active);
  text_.set_access(active ? toolkit::TextAccess::editable : toolkit::TextAccess::read_only);
}

// The notice comes first, while there is still an open frame to show it in.
void MailerWindow::fail(const Problem& problem) {
  show_fatal_error(base_, problem);
  failed_ = true;
  base_.close();
}

}  // namespace mailer
