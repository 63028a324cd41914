/*
 * Turns the shown document into a print job and feeds it to `lp`. A press of the button runs
 * `do_print`, which takes the page range from the popup, builds the whole job in memory and only
 * then starts the command. Each failure ends in `fail`, which keeps the popup up for another try.
 */
#include "viewer/commands/print.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/process.h"
#include "viewer/common/numbers.h"
#include "viewer/pictures/raster_file.h"

namespace viewer {
namespace {

std::string default_printer() {
  const auto named = platform::environment("LPDEST");
  return named ? *named : platform::spooler_default_printer();
}

platform::CommandResult send_to_printer(const std::string& printer, std::string_view job) {
  platform::Command lp{.arguments = {"lp"}};
  // Without `-d`, `lp` picks the destination itself.
  if (!printer.empty()) lp.arguments.insert(lp.arguments.end(), {"-d", printer});
  return platform::run_command(lp, job);
}

}  // namespace

PrintCommand::PrintCommand(tessel_base_objects& window, tessel_print_objects& popup,
                           const DocumentDisplay& display)
    : window_(window), popup_(popup), display_(display) {
  // An empty field means the default too, and a name that was cut would mean another printer.
  const auto printer = default_printer();
  if (std::ssize(printer) <= popup_.printer_name_limit) popup_.printer_field.set_text(printer);
  popup_.do_print_button.set_on_press([this] { do_print(); });
}

void PrintCommand::open() {
  popup_.offer_pages(display_.is_postscript());
  uilib::show_centred(window_.base, popup_.print);
}

void PrintCommand::do_print() {
  const Busy busy(window_);
  const auto pages = chosen_pages();
  const auto job = job_for(pages);
  // A missing job is blamed on the range if one was given; without a range the general message
  // follows.
  if (!job && pages) return fail("Printing error", "Invalid page range specified!");
  if (!job) return fail("Printing failed!", "Check the printer");

  const auto typed = popup_.printer_field.text();
  window_.messages().say("Starting print...");
  // The default is looked up again at each print, so an empty field follows the spooler's present
  // setting.
  const auto result = send_to_printer(typed.empty() ? default_printer() : typed, *job);
  if (!result.started()) return fail("Couldn't talk to printer", "print aborted");
  if (!result.succeeded()) return fail("Printing failed!", "Check the printer");
  window_.messages().say("Printing complete");
}

// Nothing for the whole document.
std::optional<PageRange> PrintCommand::chosen_pages() const {
  using enum tessel_print_objects::Pages;
  const auto* document = display_.postscript();
  // Text and pictures end here, as they have no PostScript document to take pages from.
  if (document == nullptr || !popup_.range.is_active() || popup_.pages() == all)
    return std::nullopt;
  // Page 4 on show gives the range 4 to 4.
  if (popup_.pages() == this_page)
    return PageRange{document->CurrentPage(), document->CurrentPage()};
  // "7th" counts as 7, and an empty field as 0, which is no page.
  return PageRange{page_number_in(popup_.from_field.text()),
                   page_number_in(popup_.to_field.text())};
}

std::optional<std::string> PrintCommand::job_for(std::optional<PageRange> pages) const {
  if (const auto* document = display_.postscript()) return document->PrintPage(pages);
  if (const auto* picture = display_.picture()) {
    return std::string(platform::text_of(dump_rasterfile(*picture)));
  }
  // A PostScript file or picture that could not be opened has no view above, and gets here. Its
  // raw bytes must not go to the printer as text.
  if (display_.docInfo().kind != DocumentKind::text) return std::nullopt;
  return platform::read_file(display_.docInfo().path);
}

void PrintCommand::fail(const char* what, const char* advice) {
  window_.clear_message();
  window_.notice({platform::translate(what), platform::translate(advice)});
  popup_.print.keep_up();
}

}  // namespace viewer
