/*
 * Draws pages by sending PostScript to the window server and reading tagged replies. The control
 * connection settles antialiasing and brings the raster to the window; each run has a job
 * connection that interprets the document, and counting opens one of its own. Starting a run first
 * agrees on antialiasing, which decides the raster's size, and then makes the raster, whose id the
 * job needs. Requests are not answered one by one: a closing request for a `finished` tag shows
 * that those before it are done.
 */
#include "viewer/postscript/server_renderer.h"

#include <algorithm>

#include "viewer/postscript/server_templates.h"
#include "viewer/pswire/formatter.h"
#include "viewer/pswire/open_server.h"

namespace viewer {
namespace {

using namespace server_templates;
using pswire::Connection;
using pswire::pprintf;

constexpr int longest_pixmap_side = 32767;

// X ids leave their top three bits clear, so they fit.
std::int32_t as_argument(unsigned long x_id) { return static_cast<std::int32_t>(x_id); }

enum class JobEnd { done, error, timed_out, bad_reply };

// The string must be read even though it is not used, or it would stand where the next tag is
// expected.
bool skip_string(Connection& job) {
  std::string text;
  return job.pscanf(text);
}

// Reads replies until one ends the page or the job. Page ends are expected only with a list for
// them.
JobEnd await_end(Connection& job, std::vector<Offset>* page_ends = nullptr) {
  while (const auto tag = job.ps_currenttag()) {
    job.ps_skip();
    if (tag == finished) return JobEnd::done;
    // The string that follows is left unread, so the connection is of no further use for replies.
    if (tag == error_report) return JobEnd::error;
    // The position is read only if the tag and the list call for it. A page end without a list
    // falls through to the `break` and counts as a bad reply.
    if (std::int32_t position = 0;
        tag == page_end && page_ends != nullptr && job.pscanf(position)) {
      page_ends->push_back(position);
    } else if (tag != text_output || !skip_string(job)) {
      break;
    }
  }
  // The loop also ends when no tag arrives, and only the stream's state tells a timeout from a
  // wrong reply.
  const bool timed_out = job.stream().state() == pswire::psio_stream::State::timed_out;
  return timed_out ? JobEnd::timed_out : JobEnd::bad_reply;
}

bool fits_a_pixmap(const Properties& properties, std::int32_t factor) {
  const auto plain = MakePaper(properties);
  // The 1 makes up for the fraction that `MakePaper` cuts off: a width of 722 pixels becomes 1445
  // at factor 2, not 1444. For 722 by 935 the largest factor is 32767 / 936, or 35.
  return factor > 0 && factor <= longest_pixmap_side / (std::max(plain.pixw, plain.pixh) + 1);
}

}  // namespace

ServerRenderer::ServerRenderer(PageSurface& surface, std::string server, Connection control)
    : surface_(surface), server_(std::move(server)), control_(std::move(control)) {
  // Defines the `_tagprint` that later requests on this connection use. The parameter has been
  // moved from, so the member is used.
  pprintf(control_.stream(), VXR_ps_initconnection);
}

Outcome ServerRenderer::start_run(const Properties& properties, const std::string& path) {
  timeout_ = properties.timeout;
  auto job = pswire::ps_open_server(server_, timeout_);
  if (!job) return &trouble::server_gone;
  if (!agree_on_antialiasing(properties)) return &trouble::bad_reply_starting;
  paper_ = MakePaper(properties, antialiasing_factor());
  surface_.new_raster(paper_);
  start_job(job_.emplace(std::move(*job)), false, path);
  return nullptr;
}

bool ServerRenderer::agree_on_antialiasing(const Properties& properties) {
  const auto window = as_argument(surface_.window());
  // Cleared first, so that `antialiasing_factor()` is 0 if the exchange fails.
  antialiased_ = false;
  control_.stream().set_time_limit(timeout_);
  pprintf(control_.stream(), VXR_ps_AAscale, {window});
  if (!control_.ps_checkfor(server_templates::antialiasing_factor) || !control_.pscanf(AAscale_)) {
    return false;
  }
  antialiased_ = properties.antialias && fits_a_pixmap(properties, AAscale_);
  surface_.recreate_AAcanvas(antialiased_);
  pprintf(control_.stream(), antialiased_ ? VXR_ps_AAon : VXR_ps_AAoff, {window});
  // The job draws over another connection, so the switch must be complete before the run goes on.
  return synchronise();
}

bool ServerRenderer::synchronise() {
  control_.stream().set_time_limit(timeout_);
  pprintf(control_.stream(), VXR_ps_synch);
  return await_end(control_) == JobEnd::done;
}

void ServerRenderer::start_job(Connection& job, bool counting, const std::string& path) {
  const auto& [a, b, c, d, tx, ty] = paper_.ctm;
  // The values must follow the order of the template's placeholders. The matrix goes in twice,
  // once to be set and once for the page geometry. In a run all three flags are false, so the
  // document is read from the connection and the path is not opened.
  pprintf(job.stream(), VXR_ps_start_serverloop(),
          {a, b, c, d, tx, ty, as_argument(surface_.pixmap()), a, b, c, d, tx, ty, counting,
           counting, counting, path});
}

// A page can be larger than the stream's buffer may grow.
void ServerRenderer::PumpBytes(std::string_view text) {
  constexpr std::size_t piece = pswire::psio_stream::buffer_limit / 16;
  for (std::size_t sent = 0; sent < text.size(); sent += piece) {
    job_->stream().put(platform::bytes_of(text.substr(sent, piece)));
    // Flushing after each piece keeps the text from piling up in the buffer.
    job_->stream().psio_flush(pswire::Wait::yes);
  }
}

void ServerRenderer::start_page() {
  // Sets the limit anew for each page.
  job_->stream().set_time_limit(timeout_);
  pprintf(job_->stream(), VXR_ps_start_page);
}

void ServerRenderer::no_page(const MessageLines& lines) {
  pprintf(job_->stream(), VXR_ps_no_page, {lines[0], lines[1], lines[2]});
}

Outcome ServerRenderer::finish_page() {
  // The document's interpreter reads this after the page's text. If the page leaves a string or
  // procedure open, the request becomes part of it, no answer comes, and the wait times out.
  pprintf(job_->stream(), VXR_ps_synch);
  const auto end = await_end(*job_);
  if (end == JobEnd::done) return nullptr;
  // After any trouble the run is over, and `is_running()` turns false.
  plenar_ps_close();
  if (end == JobEnd::error) return &trouble::postscript_error;
  return end == JobEnd::timed_out ? &trouble::server_timed_out : &trouble::bad_reply_rendering;
}

PageCount ServerRenderer::count_pages(const Properties& properties, const Source& source) {
  auto job = pswire::ps_open_server(server_, properties.timeout);
  if (!job) return {.outcome = &trouble::server_gone};
  paper_ = MakePaper(properties);
  surface_.new_raster(paper_);
  start_job(*job, true, source.path);
  PageCount count;
  const auto end = await_end(*job, &count.ends);
  // A PostScript error is no trouble here: the ends found before it are returned with a null
  // outcome.
  if (end == JobEnd::timed_out) count.outcome = &trouble::server_timed_out;
  if (end == JobEnd::bad_reply) count.outcome = &trouble::bad_reply_counting;
  return count;
}

Outcome ServerRenderer::copy_page(toolkit::Point origin, std::span<const toolkit::Rect> uncovered) {
  const auto window = as_argument(surface_.window());
  for (const auto& [x, y, width, height] : uncovered) {
    pprintf(control_.stream(), VXR_ps_AAclearedge, {window, x, y, width, height});
  }
  // `AAscale_` must not be 0. The division gives the page's height in window pixels, and the
  // template adds y to it: a raster 3740 high at factor 4 gives 935, and with y at 10 the origin
  // is put at 945.
  pprintf(control_.stream(), VXR_ps_AAimagecanvas,
          {as_argument(surface_.pixmap()), window, origin.x, paper_.pixh / AAscale_, origin.y});
  return synchronise() ? nullptr : &trouble::bad_reply_copying;
}

Outcome ServerRenderer::repaint(toolkit::Point origin, toolkit::Rect damage) {
  pprintf(control_.stream(), VXR_ps_AAfix,
          {as_argument(surface_.pixmap()), as_argument(surface_.window()), damage.x, damage.y,
           damage.width, damage.height, origin.x, paper_.pixh / AAscale_, origin.y});
  return synchronise() ? nullptr : &trouble::bad_reply_repainting;
}

}  // namespace viewer
