/*
 * Keeps one document, its page table and its properties, and feeds a renderer the right bytes.
 * Opening a file or changing ignore_comments rebuilds the table; GotoPage starts a run if none is
 * alive, which sends prolog and setup once, and then sends just the text of the page. Closing the
 * renderer is therefore how a new document or new properties take effect. Failures pass through
 * went_well into a single notice that waits for take_notice.
 */
#include "viewer/postscript/driver.h"

#include <filesystem>

#include "platform/files.h"

namespace viewer {
namespace {

// The window server has a working directory of its own.
std::string fullpath(const std::string& path) {
  std::error_code failure;
  const auto absolute = std::filesystem::absolute(path, failure);
  return failure ? path : absolute.string();
}

}  // namespace

Driver::Driver(Renderer& renderer, Progress messages, Progress complaints)
    : renderer_(renderer), messages_(std::move(messages)), complaints_(std::move(complaints)) {}

bool Driver::newfile(const std::string& path) {
  renderer_.plenar_ps_close();
  plenar_ = {};
  document_.reset();
  if (auto text = platform::read_file(path)) document_ = {path, std::move(*text)};
  MakePageTable();
  if (document_) GotoPage(1);
  return has_document();
}

void Driver::unload_document() {
  if (!document_) return;
  // Whatever the document has defined must not get in the way, nor an interpreter stay behind.
  renderer_.plenar_ps_close();
  document_.reset();
  MakePageTable();
  GotoPage(1);
  renderer_.plenar_ps_close();
}

void Driver::GotoPage(int page) {
  CurrentPage_ = page;
  // A pending notice that carries an exit status holds back rendering until it is taken.
  if (pln_notice_ != nullptr && pln_notice_->exit_status) return;
  if (!renderer_.is_running() && !InitLaserWriter()) return;
  renderer_.start_page();
  if (document_) {
    renderer_.PumpBytes(pages_.page(document_->text(), page));
  } else {
    renderer_.no_page({platform::translate("No file!"),
                       platform::translate("Please select another file from"),
                       platform::translate("the list")});
  }
  went_well(renderer_.finish_page());
}

void Driver::apply(const Properties& properties) {
  // Compared before plenar_ is overwritten. Rebuilding the table goes back to page 1: from page 5,
  // a new resolution shows page 5 again, but a change of ignore_comments shows page 1.
  const bool pages_change = properties.ignore_comments != plenar_.ignore_comments;
  plenar_ = properties;
  renderer_.plenar_ps_close();
  if (pages_change) MakePageTable();
  GotoPage(CurrentPage_);
}

std::optional<std::string> Driver::PrintPage(std::optional<PageRange> range) const {
  if (!document_ || (range && !range->is_within(NumberOfPages()))) {
    return std::nullopt;
  }
  return pages_.PrintPage(document_->text(), range);
}

void Driver::MakePageTable() {
  CurrentPage_ = 1;
  pages_ = {};
  if (!document_) return;
  check_first_line();

  const auto extent =
      plenar_.ignore_comments ? ScanExtent::up_to_first_page : ScanExtent::whole_document;
  auto comments = scan_comments(document_->original, extent);
  // `copy` has to live until count_pages returns, since its file goes with it and `source` names
  // that file.
  auto copy = comments.fixer ? FixFile(*comments.fixer, document_->pathname) : std::nullopt;
  document_->fixed = copy ? std::optional(std::move(copy->text)) : std::nullopt;
  const Source source{fullpath(copy ? copy->path() : document_->pathname), document_->text()};
  // The first scan's offsets belong to the original text and would cut the rewritten one in the
  // wrong places.
  if (copy) comments = scan_comments(source.text, extent);

  if (plenar_.ignore_comments) {
    const auto count = renderer_.count_pages(plenar_, source);
    went_well(count.outcome);
    // Ends found before an error are still used, so those pages can be shown.
    pages_ = PageTable::from_page_ends(comments, count.ends, std::ssize(source.text));
  } else {
    if (comments.pages.empty()) pln_notice_ = &trouble::no_page_comments;
    pages_ = PageTable::from_comments(comments, std::ssize(source.text));
  }
}

void Driver::check_first_line() const {
  const auto first_line = classify_first_line(document_->original);
  if (first_line != FirstLine::postscript) messages_.say("It is missing '%!'");
  if (first_line == FirstLine::binary) complaints_.say("and it looks like a binary file.");
}

bool Driver::InitLaserWriter() {
  if (pages_.setup_lacks_its_end()) return went_well(&trouble::endless_setup);
  if (!went_well(renderer_.start_run(plenar_, document_ ? document_->pathname : "(None)"))) {
    return false;
  }
  if (document_) {
    renderer_.PumpBytes(pages_.prolog(document_->text()));
    renderer_.PumpBytes(pages_.setup(document_->text()));
  }
  return true;
}

bool Driver::went_well(Outcome outcome) {
  // Success leaves an earlier notice in place.
  if (outcome != nullptr) pln_notice_ = outcome;
  return outcome == nullptr;
}

}  // namespace viewer
