/*
 * Builds the email, property, print and finder popups and moves the PostScript properties between
 * their controls and a plain value. Each constructor creates its items, arranges them in groups
 * that hang on one another, and ends by fitting the panel and then the frame. In the property
 * sheet, read and display are counterparts and must treat the same fields alike. Neither of them
 * applies anything; that is left to the owner of the buttons.
 */
#include "viewer/windows/popups.h"

#include "viewer/windows/base_window.h"
#include "viewer/windows/layout.h"

namespace viewer {
namespace {

using namespace layout;
using platform::translate;
using toolkit::ButtonOptions;
using toolkit::CheckBoxesOptions;
using uilib::below;
using uilib::ColumnAlign;

constexpr toolkit::Size message_size{579, 288};
// Fifty columns are shown and up to 80 are stored, so a long address scrolls within its field.
constexpr FieldLengths header_lengths{50, 80};
constexpr FieldLengths page_number_lengths{8, 8};

// The format is translated before the program title goes in, so a translation has to keep the %s.
// Untranslated, "%s (email)" becomes the title followed by " (email)".
std::string titled(const char* format) {
  return platform::formatted(translate(format), program_title);
}

// The entries keep their order, because the position of an entry is the value that the choice
// gives back.
toolkit::ChoiceOptions choice(const char* label, const char* instance_name,
                              std::vector<std::string> entries) {
  auto options = labelled<toolkit::ChoiceOptions>(label, instance_name);
  for (const auto& entry : entries) options.entries.emplace_back(translate(entry.c_str()));
  return options;
}

// In the order of sizetable, so that the number of the chosen entry is also the index of the paper
// size. The labels are translated later, in choice.
std::vector<std::string> paper_names() {
  std::vector<std::string> names;
  for (const auto& size : sizetable) names.emplace_back(size.label);
  return names;
}

// In the order of dpitable, since the choice's value is stored as dpi_index. A resolution of 300
// becomes the entry "300".
std::vector<std::string> resolution_names() {
  std::vector<std::string> names;
  for (const int dpi : dpitable) names.push_back(std::to_string(dpi));
  return names;
}

// The panel goes first, because the frame is fitted around it. The resulting size becomes the
// minimum, so everything that affects the layout must be done before this call.
void fit_around(toolkit::Frame& frame, toolkit::Panel& panel) {
  panel.fit();
  frame.fit();
  frame.set_minimum_size(frame.rect().size());
}

}  // namespace

// The buttons form the top row, and the three header fields stand below it with their values
// aligned. The message text belongs to the frame rather than the panel, so fitting the panel does
// not take it into account.
tessel_email_objects::tessel_email_objects(toolkit::Frame& owner)
    : email(owner, {.title = titled("%s (email)"), .pinned = true}),
      controls(email, {.help_key = help("email_controls")}),
      email_deliver_button(controls, labelled<ButtonOptions>("Deliver", "email_deliver_button")),
      email_cancel_button(controls, labelled<ButtonOptions>("Cancel", "email_cancel_button")),
      mail_group1(row({&email_deliver_button, &email_cancel_button}, 20, {&controls})),
      emailto_field(controls, field("To:", "emailto_field", header_lengths)),
      emailsubject_field(controls, field("Subject:", "emailsubject_field", header_lengths)),
      emailcc_field(controls, field("Cc:", "emailcc_field", header_lengths)),
      mail_group2(column({&emailto_field, &emailsubject_field, &emailcc_field}, ColumnAlign::values,
                         5, below(mail_group1, 8))),
      email_all_group({.members = {&mail_group1, &mail_group2}}),
      email_text(email, {.size = message_size, .help_key = help("email_text")}) {
  fit_around(email, controls);
}

// The groups run downwards, each placed by the one before it, so the members must be declared in
// that order too. The orientation entries must follow the values of Orientation, because read
// casts the chosen position straight to that type.
tessel_props_objects::tessel_props_objects(toolkit::Frame& owner)
    : props(owner, {.title = titled("%s (props)"), .pinned = true}),
      controls(props, {.fills = true, .help_key = help("props_controls")}),
      pagesize(controls, choice("Paper size:", "pagesize", paper_names())),
      size_grp({.members = {&pagesize}, .position = first_item}),
      dpi(controls, choice("DPI:", "dpi", resolution_names())),
      antialias(controls, labelled<CheckBoxesOptions>("AntiAlias:", "antialias")),
      dpi_grp(row({&dpi, &antialias}, 20, below(size_grp, 10))),
      orient(controls,
             choice("Orientation:", "orient", {"Left", "Right", "Upsidedown", "Upright"})),
      timeout(controls, {.label = translate("Job Timeout (sec):"),
                         .help_key = help("timeout"),
                         .minimum = 5,
                         .maximum = 180,
                         .shows_value = true}),
      method(controls,
             labelled<CheckBoxesOptions>("Ignore PostScript Structuring Comments:", "method")),
      orient_grp(column({&orient, &timeout, &method}, ColumnAlign::lefts, 10, below(dpi_grp, 10))),
      apply_props_button(controls, labelled<ButtonOptions>("Apply", "apply_props_button")),
      reset_props_button(controls, labelled<ButtonOptions>("Reset", "reset_props_button")),
      default_props_button(controls, labelled<ButtonOptions>("Defaults", "default_props_button")),
      ops_grp(row({&apply_props_button, &reset_props_button, &default_props_button}, 20,
                  centred_below(orient_grp, {20, 15}))),
      props_all_group({.members = {&size_grp, &dpi_grp, &orient_grp, &ops_grp}}) {
  controls.set_default_button(apply_props_button);
  // A new sheet shows the default properties, the same ones that the Defaults button brings back.
  display({});
  fit_around(props, controls);
}

// Builds a complete set from the controls, whether or not the user has changed them. Each check
// box item has a single box, so any mask other than 0 means that it is ticked.
Properties tessel_props_objects::read() const {
  return {.paper = pagesize.value(),
          .dpi_index = dpi.value(),
          .orientation = static_cast<Orientation>(orient.value()),
          .antialias = antialias.mask() != 0,
          .timeout = std::chrono::seconds(timeout.value()),
          .ignore_comments = method.mask() != 0};
}

// Overwrites whatever the user has entered but not applied. Setting a flag gives mask 1, which
// read turns into true again, and a timeout of 60 seconds is shown as 60.
void tessel_props_objects::display(const Properties& properties) {
  pagesize.set_value(properties.paper);
  dpi.set_value(properties.dpi_index);
  orient.set_value(static_cast<int>(properties.orientation));
  antialias.set_mask(properties.antialias ? 1 : 0);
  timeout.set_value(static_cast<int>(properties.timeout.count()));
  method.set_mask(properties.ignore_comments ? 1 : 0);
}

// Four groups stand below one another, each centred under the one before. Only the range choice
// has a fixed position, so a change to its width shifts all the others.
tessel_print_objects::tessel_print_objects(toolkit::Frame& owner)
    : print(owner, {.title = titled("%s (print)")}),
      controls(print, {.fills = true, .help_key = help("print_controls")}),
      range(controls, choice("Page range:", "range", {"All", "This page", "Range"})),
      print_group1({.members = {&range}, .position = first_item}),
      from_field(controls, field("First page:", "from_field", page_number_lengths)),
      to_field(controls, field("Thru:", "to_field", page_number_lengths)),
      print_group2(row({&from_field, &to_field}, 45, centred_below(print_group1, {0, 10}))),
      printer_field(controls, {.label = translate("Printer:"),
                               .columns = printer_name_limit,
                               .capacity = printer_name_limit}),
      print_group3({.members = {&printer_field}, .anchor = centred_below(print_group2, {0, 15})}),
      do_print_button(controls, labelled<ButtonOptions>("Print", "do_print_button")),
      print_group4({.members = {&do_print_button}, .anchor = centred_below(print_group3, {0, 15})}),
      print_all_group({.members = {&print_group1, &print_group2, &print_group3, &print_group4}}) {
  // The widest row may have been centred over the panel's edge.
  print_all_group.move_to(first_item);
  controls.set_default_button(do_print_button);
  // The two page fields can be used only while "Range" is chosen. The handler holds this, so the
  // popup must stay where it was built.
  range.set_on_choice([this](int) { print_group2.set_active(pages() == Pages::range); });
  // Comes after the move, since the fit depends on where the items finally stand.
  fit_around(print, controls);
}

// Switches the choice and both page fields together. The printer field and the Print button are
// not touched, so printing stays possible when no pages are offered.
void tessel_print_objects::offer_pages(bool offered) {
  range.set_active(offered);
  print_group2.set_active(offered);
}

// The search field has a fixed place and the buttons are centred below it, so it has to be built
// before them. It stores no more than the 30 characters it shows.
tessel_finder_objects::tessel_finder_objects(toolkit::Frame& owner)
    : finder(owner, {.title = translate("Tessel (finder)")}),
      controls(finder, {.fills = true}),
      searchtxt(
          controls,
          {.label = translate("find:"), .position = first_item, .columns = 30, .capacity = 30}),
      findforward_button(controls, {.label = translate("find forward")}),
      findbackward_button(controls, {.label = translate("find backward")}),
      buttons(
          row({&findforward_button, &findbackward_button}, 20, centred_below(searchtxt, {0, 10}))) {
  fit_around(finder, controls);
}

}  // namespace viewer
