#include "gui/transfer.h"

#include <cerrno>
#include <cstring>

#include "uilib/footer.h"

namespace gui {
namespace {

using platform::formatted;
using platform::translate;

constexpr int hunks_worth_a_gauge = 3;

}  // namespace

Transfer::Transfer(Context& context) : context_(context), window_(context.window.frame) {
  hold_also(context_.window.frame);
  window_.frame.on_close = [this] { abort_doc_transfer(); };
  window_.abort_transfer_button.set_on_press(window_.frame.on_close);
}

std::optional<okv::okv_doc_return> Transfer::request(const std::string& collection,
                                                     const std::string& name,
                                                     Complaints complaints) {
  make_way();
  const uilib::BusyScope busy(context_.window.frame);
  if (!context_.ensure_connection("Server not responding...")) return std::nullopt;
  if (collection.size() > okv::max_fetched_collection || name.size() > okv::max_document_name) {
    context_.Notice({complaints.not_found});
    return std::nullopt;
  }
  auto& connection = context_.connection;
  const auto document = connection.call<okv::okv_doc_return>(
      okv::OKVPROC_GET_DOCUMENT, okv::okv_get_doc{connection.auth_id(), collection, name});
  if (document && document->status == okv::DocumentStatus::ready) return document;

  auto& lines = document ? complaints.refused : complaints.call_failed;
  lines.push_back(document ? refusal_text(document->status, complaints.not_found)
                           : connection.error());
  context_.debug.dbgprintf(document ? "load_document: non-zero status returned - %s\n"
                                    : "Failed to call OKVPROC_GET_DOCUMENT: %s\n",
                           lines.back().c_str());
  context_.Notice(lines);
  return std::nullopt;
}

int Transfer::receive(const okv::okv_doc_return& document, Destination destination,
                      const std::string& type_word, Completion completion) {
  if (!destination) {
    context_.debug.dbgprintf("Couldn't open temp file for document (%s) - %s\n",
                             destination.path().c_str(), std::strerror(errno));
    context_.flash(translate("couldn't open temp file!"));
    return -1;
  }
  download_.emplace(context_.connection, context_.debug, document, std::move(destination));
  completion_ = std::move(completion);
  type_word_ = type_word;
  set_busy(true);
  if (document.hunk_count >= hunks_worth_a_gauge) {
    window_.transfer_status.set_value(0);
    uilib::show_centred(context_.window.frame, window_.frame);
  }
  const int outcome = retrieve_doc_hunk();
  if (outcome == 0) next_turn_.start({}, [this] { get_next_hunk(); });
  return outcome;
}

void Transfer::make_way() {
  if (!download_) return;
  const std::string path = download_->path();
  end();
  // A file that is being saved stays behind, and must not pass for a whole one.
  if (!completion_) context_.Notice({translate("Document load aborted!"), path});
}

void Transfer::end() {
  next_turn_.cancel();
  download_.reset();
  window_.frame.hide();
  set_busy(false);
}

void Transfer::get_next_hunk() {
  context_.debug.dbgprintf("get_next_hunk called\n");
  if (retrieve_doc_hunk() == 0) next_turn_.start({}, [this] { get_next_hunk(); });
}

int Transfer::retrieve_doc_hunk() {
  context_.debug.dbgprintf("retrieve_doc_hunk: typestring: %s\n", type_word_.c_str());
  const auto step = download_->retrieve_doc_hunk();
  if (step == Download::Step::more) {
    auto& gauge = window_.transfer_status;
    if (gauge.value() != download_->percent_done()) gauge.set_value(download_->percent_done());
    return 0;
  }

  const Download ended = std::move(*download_);
  end();
  if (step == Download::Step::hunk_failed) {
    context_.Notice(
        {formatted(translate("Couldn't retrieve hunk %d of document"), ended.hunk_number()),
         translate("Document load aborted"), ended.error()});
    return -1;
  }
  if (step == Download::Step::write_failed) {
    context_.flash(translate("Write out of document failed."));
    return -1;
  }
  if (completion_) {
    completion_(ended.path());
  } else {
    context_.Notice(
        {formatted(translate("Transfer complete.\nNew file: %s"), ended.path().c_str())});
  }
  return 1;
}

void Transfer::abort_doc_transfer() {
  end();
  context_.flash(translate("Document load aborted!"));
}

void Transfer::set_busy(bool busy) {
  for (const auto& frame : held_frames_) {
    if (frame) frame->set_busy(busy);
  }
}

}  // namespace gui
