/*
 * Moves one document from the connection into a file. Each call of retrieve_doc_hunk fetches a
 * hunk, checks it, writes it and counts it, until the count reaches what the server announced and
 * the file is closed. The count also yields the progress figure and the hunk number for messages.
 */
#include "gui/core/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/environment.h"
#include "platform/translate.h"

namespace gui {
namespace {

using platform::translate;

constexpr int emptied_for_writing = O_WRONLY | O_CREAT | O_TRUNC;
constexpr mode_t saved_permissions = 0644;

}  // namespace

Destination Destination::temporary() {
  const auto prefix = platform::environment("TMPDIR").value_or("/tmp") + "/search.doc.";
  // If no file can be created, the path is the bare prefix and the destination tests false.
  auto created = platform::create_unique(prefix).value_or(platform::UniqueFile{.path = prefix});
  return {created.path, std::move(created.file), true};
}

Destination Destination::chosen(const std::string& path) {
  return {path, platform::open_file(path, emptied_for_writing, saved_permissions), false};
}

Destination Destination::predictable(const std::string& path) {
  // O_NOFOLLOW makes the open fail if the last component of the path is a symbolic link.
  return {path, platform::open_file(path, emptied_for_writing | O_NOFOLLOW, saved_permissions),
          false};
}

Destination::~Destination() {
  // A descriptor that is still open means that complete() was not reached, so the partial file
  // goes.
  if (is_temporary_ && file_) ::unlink(path_.c_str());
}

Download::Step Download::retrieve_doc_hunk() {
  if (hunks_written_ < document_.hunk_count) {
    const auto hunk = fetch_hunk();
    if (!hunk) return Step::hunk_failed;
    if (!destination_.write(hunk->bytes)) return report_write_failure(hunk->bytes.size());
    debug_.dbgprintf("Wrote %zu bytes to file %s\n", hunk->bytes.size(), path().c_str());
    // Counted only after the write, so that hunk_number() still names the hunk that failed.
    ++hunks_written_;
  }
  if (hunks_written_ < document_.hunk_count) return Step::more;
  debug_.dbgprintf("Got last hunk of document (%d), tidying up.\n", hunks_written_);
  // Closing can report a write error that was held back until then, so it decides the result too.
  return destination_.complete() ? Step::complete : report_write_failure(0);
}

int Download::percent_done() const {
  constexpr long all = 100;
  return static_cast<int>(document_.hunk_count == 0 ? all
                                                    : all * hunks_written_ / document_.hunk_count);
}

std::optional<okv::okv_doc_hunk> Download::fetch_hunk() {
  auto hunk = connection_.call<okv::okv_doc_hunk>(okv::OKVPROC_GET_DOC_HUNK);
  // The last hunk may be short: 2500 bytes in hunks of 1000 leave 500 for the third. The request
  // carries no index, so the one in the reply shows whether both sides are in step.
  const long bytes_left = document_.length - long{hunks_written_} * document_.hunk_size;
  if (hunk && hunk->status == 0 && hunk->index == hunks_written_ &&
      std::ssize(hunk->bytes) == std::min<long>(document_.hunk_size, bytes_left)) {
    return hunk;
  }
  error_ = hunk ? translate("The server could not read the document.") : connection_.error();
  debug_.dbgprintf("Failed to call OKVPROC_GET_DOC_HUNK (hunk %d): %s.\n", hunk_number(),
                   error_.c_str());
  return std::nullopt;
}

Download::Step Download::report_write_failure(std::size_t size) {
  // errno is read before dbgprintf runs; a call put ahead of this could overwrite it.
  debug_.dbgprintf("Write of %zu bytes to file %s failed: %s\n", size, path().c_str(),
                   std::strerror(errno));
  return Step::write_failed;
}

std::string refusal_text(okv::DocumentStatus status, const std::string& not_found) {
  switch (status) {
    case okv::DocumentStatus::not_found:
      return not_found;
    case okv::DocumentStatus::collection_not_allowed:
      return translate("You are not authorised to view this document.");
    case okv::DocumentStatus::refused:
      return translate("Authorisation ID has changed.");
    default:
      const int number = static_cast<int>(status);
      return number > 0 ? std::strerror(number) : translate("Unknown authorisation error.");
  }
}

}  // namespace gui
