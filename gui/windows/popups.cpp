#include "gui/windows/popups.h"

namespace gui {
namespace {

using namespace layout;
using platform::translate;
using toolkit::Frame;
using uilib::ColumnAlign;

constexpr Lengths header_lengths{50, 80};
constexpr int last_indexable_year = 2047;

toolkit::MessageOptions paragraph(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += (text.empty() ? "" : "\n") + std::string(translate(line));
  return {.label = text};
}

toolkit::TextFieldOptions path_field(toolkit::TextFieldOptions options, const char* path) {
  options.text = path;
  options.file_name = true;
  return options;
}

}  // namespace

GreetingWindow::GreetingWindow(Frame& owner)
    : frame(owner, {.title = translate("Welcome!"), .size = {500, 200}, .pinned = true}),
      message_text(frame, {.access = toolkit::TextAccess::read_only}) {}

EmailWindow::EmailWindow(Frame& owner)
    : frame(owner, {.title = translate("Vantle Reference Finder (email)"), .pinned = true}),
      email_panel(frame, {.help_key = help("email_panel")}),
      email_deliver_button(email_panel, button("Deliver", "email_deliver_button")),
      email_cancel_button(email_panel, button("Cancel", "email_cancel_button")),
      emailto_field(email_panel, field("To:", header_lengths, "emailto_field")),
      emailsubject_field(email_panel, field("Subject:", header_lengths, "emailsubject_field")),
      emailcc_field(email_panel, field("Cc:", header_lengths, "emailcc_field")),
      buttons(row({&email_deliver_button, &email_cancel_button}, 2 * gap, {&email_panel})),
      fields(column({&emailto_field, &emailsubject_field, &emailcc_field}, ColumnAlign::values, 5,
                    uilib::below(buttons, gap))),
      email_text(frame, {.help_key = help("email_text")}) {
  constexpr int mail_columns = 80;
  email_text.set_columns(mail_columns);
  email_panel.fit();
  frame.fit();
}

TransferWindow::TransferWindow(Frame& owner)
    : frame(owner, {.title = titled("%s (transfer)"), .footer = false}),
      docload_panel(frame, {.fills = true, .help_key = help("docload_panel")}),
      transfer_status(docload_panel,
                      labelled<toolkit::GaugeOptions>("Transferred(%):", "transfer_status")),
      abort_transfer_button(docload_panel, button("Stop Load", "abort_transfer_button")),
      all(column({&transfer_status, &abort_transfer_button}, ColumnAlign::centres, gap,
                 {&docload_panel})) {
  fit_around(frame, docload_panel);
}

DocumentTypeWindow::DocumentTypeWindow(Frame& owner)
    : frame(owner, {.title = titled("%s (document types)"), .footer = false, .pinned = true}),
      choosedoc_panel(frame, {.fills = true, .help_key = help("choosedoc_panel")}),
      question(choosedoc_panel, paragraph({"There are multiple versions of this document",
                                           "available, which do you want?"})),
      availdocs_setting(choosedoc_panel, choice("", {}, "availdocs_setting")),
      explanation(choosedoc_panel, paragraph({"Display will display the document, Save will",
                                              "allow you to save the document as a file, and",
                                              "Cancel will abort the display."})),
      choosedoc_display_button(choosedoc_panel, button("Display...", "choosedoc_display_button")),
      choosedoc_retrieve_button(choosedoc_panel, button("Save...", "choosedoc_retrieve_button")),
      choosedoc_abort_button(choosedoc_panel, button("Cancel", "choosedoc_abort_button")),
      texts(column({&question, &availdocs_setting, &explanation}, ColumnAlign::lefts, gap,
                   {&choosedoc_panel})),
      buttons(row({&choosedoc_display_button, &choosedoc_retrieve_button, &choosedoc_abort_button},
                  3 * gap, centred_below(texts, {0, 2 * gap}))) {
  choosedoc_panel.set_default_button(choosedoc_display_button);
}

void DocumentTypeWindow::offer(std::vector<std::string> types) {
  availdocs_setting.set_entries(std::move(types));
  texts.group_layout();
  buttons.group_layout();
  fit_around(frame, choosedoc_panel);
}

DateWindow::DateWindow(Frame& owner)
    : frame(owner, {.title = titled("%s (set date)")}),
      controls(frame, {.fills = true}),
      date_setting(controls, stack("Select documents dated:", {"After", "Before"})),
      month_setting(controls, stack("", {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"})),
      day_field(controls, {.digits = 2, .minimum = 1, .maximum = 31, .value = 1}),
      year_field(controls,
                 {.digits = 4, .minimum = 1985, .maximum = last_indexable_year, .value = 1993}),
      dateok_button(controls, button("Ok")),
      date(row({&month_setting, &day_field, &year_field}, gap)),
      all(column({&date_setting, &date, &dateok_button}, ColumnAlign::centres, gap, {&controls})) {
  controls.set_default_button(dateok_button);
  fit_around(frame, controls);
}

std::string DateWindow::condition() const {
  return platform::formatted("%c %04d%02d%02d", date_setting.value() == 0 ? '>' : '<',
                             year_field.value(), month_setting.value() + 1, day_field.value());
}

PatchWindow::PatchWindow(Frame& owner)
    : frame(owner, {.title = titled("%s (retrieve patch)")}),
      controls(frame, {.fills = true}),
      patchid(controls, field("Patch to retrieve:", {10, 10})),
      pload_button(controls, button("Currently selected", "pload_button")),
      savedir(controls, path_field(field("Save directory:", {28, 512}), "/tmp")),
      retrieve_patch_button(controls, button("Retrieve patch")),
      dismiss_patch_button(controls, button("dismiss")),
      number(row({&patchid, &pload_button}, gap)),
      fields(column({&number, &savedir}, ColumnAlign::values, gap, {&controls})),
      buttons(row({&retrieve_patch_button, &dismiss_patch_button}, 3 * gap,
                  centred_below(fields, {0, 2 * gap}))) {
  controls.set_default_button(retrieve_patch_button);
  fit_around(frame, controls);
}

}  // namespace gui
