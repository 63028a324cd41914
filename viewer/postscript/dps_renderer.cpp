/*
 * Runs PostScript in an interpreter Context and turns its pages into images for the surface.
 * start_run makes the context and writes the environment, the page geometry and the start of the
 * job; pumped text, start_page and finish_page then share that context until it is closed. Numbers
 * come back through slots kept inside the interpreter, which ask_slot reads. count_pages works in
 * a context of its own, so the running job and the surface stay as they are.
 */
#include "viewer/postscript/dps_renderer.h"

#include <algorithm>

#include "platform/text.h"
#include "viewer/postscript/job_programs.h"

namespace viewer {
namespace {

using platform::postscript::Context;
using platform::postscript::PageFormat;

// Takes the length of the document that follows, and runs it from memory, where its position can be
// asked. Slot 8 counts its pages, slot 8 + n keeps how many bytes were unread when page n ended,
// and slot -1 becomes 1 when an error stops it.
constexpr std::string_view counting_job = R"(
{ userdict /PlenarLength 2 index put
  currentfile exch () /SubFileDecode filter /ReusableStreamDecode filter
  userdict /PlenarInput 2 index put
  8 0 definemyuserobject
  cvx stopped { 1 } { 0 } ifelse -1 exch definemyuserobject
} bind exec
)";
// Stays on the operand stack as a procedure until job_programs::count_pages, which must be written
// next, takes it. When page 2 of a 100 byte input ends at position 60, slot 8 becomes 2 and slot
// 10 becomes 40.
constexpr std::string_view note_page_end = R"(
{ 8 8 execmyuserobject 1 add definemyuserobject
  8 8 execmyuserobject add PlenarLength PlenarInput fileposition sub definemyuserobject
} bind
)";
constexpr int failure_slot = -1;
constexpr int page_count_slot = 8;

PageFormat format_of(const Paper& paper) { return {paper.pixw, paper.pixh, paper.dpi, paper.mono}; }

// Hexadecimal spares escapes for parentheses, backslashes and control bytes: "(A" becomes <2841>.
std::string string_literal(std::string_view text) {
  std::string hex;
  for (const unsigned char byte : text) hex += platform::formatted("%02x", byte);
  return "<" + hex + "> ";
}

void dps_start_serverloop(Context& context, const Paper& paper) {
  const auto& [a, b, c, d, tx, ty] = paper.ctm;
  context.write(job_programs::printer_environment);
  // page_geometry takes these eight numbers off the stack from last to first, so the height lands
  // in slot 7 and a in slot 0.
  context.write(platform::formatted("%.9g %.9g %.9g %.9g %d %d %d %d", a, b, c, d, tx, ty,
                                    paper.width_in_points, paper.height_in_points));
  context.write(job_programs::page_geometry);
  context.write(job_programs::begin_job);
}

std::optional<std::int64_t> ask_slot(Context& context, std::int64_t slot) {
  return context.ask(std::to_string(slot) + " execmyuserobject");
}

std::optional<std::int64_t> dps_getpages(Context& context) {
  return ask_slot(context, page_count_slot);
}

std::optional<std::int64_t> dps_getpageloc(Context& context, std::int64_t page) {
  return ask_slot(context, page_count_slot + page);
}

// Waits until the interpreter has caught up; false when it gives a wrong answer.
bool dps_synch(Context& context) { return context.ask("0").value_or(0) == 0; }

Outcome outcome_of(const Context& context) {
  switch (context.state()) {
    case Context::State::failed:
      return &trouble::postscript_error;
    case Context::State::timed_out:
      return &trouble::interpreter_timed_out;
    case Context::State::running:
      break;
  }
  return nullptr;
}

// Blank when the interpreter went without giving its page.
pr_image as_picture(std::string_view rows, const Paper& paper) {
  auto image = new_image(paper.pixw, paper.pixh, paper.mono ? 1 : 24);
  if (rows.empty() && !paper.mono) std::ranges::fill(image.data, white.red);
  platform::ByteReader in(platform::bytes_of(rows));
  for (int y = 0; y < image.height; ++y) {
    std::ranges::copy(in.bytes(format_of(paper).row_bytes()), image.row(y).begin());
  }
  if (!paper.mono) swap_red_and_blue(image);
  return image;
}

}  // namespace

Outcome DpsRenderer::start_run(const Properties& properties, const std::string& /*path*/) {
  paper_ = MakePaper(properties);
  timeout_ = properties.timeout;
  surface_.new_raster(paper_);
  dps_context_ = Context::create(format_of(paper_), timeout_);
  if (!dps_context_) return &trouble::no_interpreter;
  dps_start_serverloop(*dps_context_, paper_);
  return nullptr;
}

void DpsRenderer::start_page() {
  dps_context_->set_time_limit(timeout_);
  // The leading newline ends a comment or a name in which the text before may have stopped.
  dps_context_->write("\nPlenarStartPage\n");
}

// PlenarNoPage gathers three strings from the stack, so `lines` has to hold three.
void DpsRenderer::no_page(const MessageLines& lines) {
  for (const auto& line : lines) dps_context_->write(string_literal(line));
  dps_context_->write("PlenarNoPage\n");
}

// The page is fetched once the interpreter has caught up, and stored even after an error, so what
// was drawn before it is still seen. Any trouble closes the context, and the next page then needs
// a new run.
Outcome DpsRenderer::finish_page() {
  const bool in_step = dps_synch(*dps_context_);
  dps_context_->fetch_page();
  surface_.store(as_picture(dps_context_->page(), paper_));
  const auto outcome = in_step ? outcome_of(*dps_context_) : &trouble::interpreter_out_of_step;
  if (outcome != nullptr) plenar_ps_close();
  return outcome;
}

PageCount DpsRenderer::count_pages(const Properties& properties, const Source& source) {
  const auto paper = MakePaper(properties);
  const auto context = Context::create(format_of(paper), properties.timeout);
  if (!context) return {.outcome = &trouble::no_interpreter_for_counting};
  dps_start_serverloop(*context, paper);
  context->write(note_page_end);
  context->write(job_programs::count_pages);
  // The newline keeps the input from ending with the last `showpage`, or from being empty.
  const Offset length = std::ssize(source.text) + 1;
  context->write(std::to_string(length) + std::string(counting_job));
  context->write(source.text);
  context->write("\n");
  if (!dps_synch(*context)) return {.outcome = &trouble::interpreter_out_of_step_counting};

  PageCount count;
  const auto pages = dps_getpages(*context).value_or(0);
  while (std::ssize(count.ends) < pages) {
    const auto unread = dps_getpageloc(*context, std::ssize(count.ends) + 1);
    if (!unread) break;
    // Keeps the added newline out of the pages. For 99 bytes of text, length is 100: 40 unread
    // bytes give the end 60, and 0 is raised to 1 and gives 99.
    count.ends.push_back(length - std::clamp<Offset>(*unread, 1, length));
  }
  // The job catches the document's errors with `stopped`, so they are looked for in this slot
  // before the context's own state.
  const bool stopped_early = ask_slot(*context, failure_slot) == 1;
  count.outcome = stopped_early ? &trouble::postscript_error : outcome_of(*context);
  return count;
}

}  // namespace viewer
