/*
 * Finds where a PostScript document's prolog, setup and pages begin and end, and cuts or joins its
 * text at those positions. A scan turns comment lines into offsets, passing over those of included
 * files; a table is then built from these, or from page ends that an interpreter reported. The
 * table holds offsets and no text, so its methods must be given the document that was scanned.
 */
#include "viewer/postscript/page_table.h"

#include <algorithm>

#include "platform/text.h"

namespace viewer {
namespace {

// A longer line counts as several.
constexpr std::size_t longest_line = 511;

// "%!PS-Adobe-3.0 EPSF-3.0"
bool is_eps_header(std::string_view line) {
  constexpr std::string_view start = "%!PS-Adobe-";
  // The version is taken to be three characters long, which makes this 14. "%!PS-Adobe-3.01
  // EPSF-3.0" leaves "1 EPSF-3.0" and does not match. The size test comes before `substr`, which
  // throws on a start past the end.
  constexpr std::size_t version_end = start.size() + std::string_view("3.0").size();
  return line.starts_with(start) && line.size() > version_end &&
         line.substr(version_end).starts_with(" EPSF-");
}

// The files within the document that the scan is inside of.
class Inclusions {
 public:
  /// False for a line that belongs to the document itself.
  bool absorb(std::string_view line) {
    if (is_eps_header(line)) {
      open_.push_back(Kind::eps_file);
    } else if (line.starts_with("%%BeginDocument")) {
      open_.push_back(Kind::section);
    } else if (open_.empty()) {
      return false;
    } else if (line.starts_with("%%Trailer") && open_.back() == Kind::eps_file) {
      open_.pop_back();
    } else if (line.starts_with("%%EndDocument")) {
      // An EPS file need not have a trailer; it ends with its section at the latest.
      const auto section = std::find(open_.rbegin(), open_.rend(), Kind::section);
      // `section.base()` is one past the section that was found, so `std::prev` gives the section
      // itself. It goes together with whatever was opened after it.
      if (section != open_.rend()) open_.erase(std::prev(section.base()), open_.end());
    }
    // The line that closes an inclusion is absorbed too, so an EPS file's trailer is not noted as
    // the document's.
    return true;
  }

 private:
  enum class Kind { eps_file, section };

  // The innermost is last.
  std::vector<Kind> open_;
};

// The last of several comments of a kind counts, except that each page is kept. The colon keeps
// "%%Pages:" from counting as a page.
void note_comment(std::string_view line, Offset position, Comments& comments) {
  if (line.starts_with("%%Page:")) comments.pages.push_back(position);
  if (line.starts_with("%%EndProlog")) comments.EndProlog = position;
  if (line.starts_with("%%BeginSetup")) comments.BeginSetup = position;
  if (line.starts_with("%%EndSetup")) comments.EndSetup = position;
  if (line.starts_with("%%Trailer")) comments.Trailer = position;
}

// An interpreter may report any offsets, so they are not relied on.
std::string_view between(std::string_view document, Offset from, Offset to) {
  // `not_seen` as either bound gives an empty view. A `to` past the end needs no test, because
  // `substr` stops there.
  if (from < 0 || to <= from || from > std::ssize(document)) return {};
  return document.substr(from, to - from);
}

}  // namespace

Comments scan_comments(std::string_view document, ScanExtent extent) {
  Comments comments;
  Inclusions inclusions;
  Offset position = 0;
  for (const auto line : platform::lines_of(document, longest_line)) {
    const bool is_first = position == 0;
    position += std::ssize(line);
    // The document's own first line may be an EPS header, which would open an inclusion and hide
    // the comments that follow.
    if (is_first || !line.starts_with('%')) continue;
    // Asked before `absorb`, so a line of an included file can choose the fixer too.
    if (comments.fixer == nullptr) comments.fixer = fixer_for(line);
    if (!inclusions.absorb(line)) note_comment(line, position, comments);
    if (extent == ScanExtent::up_to_first_page && !comments.pages.empty()) break;
  }
  return comments;
}

FirstLine classify_first_line(std::string_view document) {
  if (document.starts_with("%!")) return FirstLine::postscript;
  const auto piece = document.substr(0, longest_line);
  // For an empty document `size() - 1` wraps round to the largest value; the line is then empty
  // and counts as text.
  const auto line = piece.substr(0, std::min(piece.find('\n'), piece.size() - 1));
  const auto is_printable = [](char letter) { return letter >= ' ' && letter <= '~'; };
  return std::ranges::all_of(line, is_printable) ? FirstLine::other_text : FirstLine::binary;
}

PageTable PageTable::from_comments(const Comments& comments, Offset length) {
  auto starts = comments.pages;
  if (starts.empty()) {
    starts = {comments.EndSetup > 0 ? comments.EndSetup : std::max<Offset>(comments.EndProlog, 0)};
  }
  // The last page takes in the trailer's line but nothing after it. A trailer that comes before
  // the last page is ignored.
  starts.push_back(comments.Trailer > starts.back() ? comments.Trailer : length);
  return {comments, std::move(starts)};
}

PageTable PageTable::from_page_ends(const Comments& comments, const std::vector<Offset>& ends,
                                    Offset length) {
  // Ends of 50 and 90 give starts of 0, 50 and 90, which are two pages.
  std::vector<Offset> starts{0};
  starts.insert(starts.end(), ends.begin(), ends.end());
  if (ends.empty()) starts.push_back(length);

  // Prolog and setup are taken off the first page only if they end within it; otherwise it would
  // have no text left.
  const auto prolog_end = std::max(comments.EndProlog, comments.BeginSetup);
  if (comments.EndSetup > prolog_end && comments.EndSetup < starts[1]) {
    starts[0] = comments.EndSetup;
  } else if (prolog_end > 0 && prolog_end < starts[1]) {
    starts[0] = prolog_end;
  }
  return {comments, std::move(starts)};
}

// Stretches the prolog and the setup so that nothing before the first page is lost.
PageTable::PageTable(const Comments& comments, std::vector<Offset> pagestart)
    : pagestart_(std::move(pagestart)),
      EndProlog_(std::max(comments.EndProlog, comments.BeginSetup)),
      BeginSetup_(comments.BeginSetup),
      EndSetup_(comments.EndSetup) {
  (EndSetup_ > EndProlog_ ? EndSetup_ : EndProlog_) = pagestart_.front();
  // A setup without an end runs up to the first page. If that page starts at 0, `EndSetup_`
  // becomes 0, which `setup_lacks_its_end()` reports.
  if (BeginSetup_ > EndSetup_) EndSetup_ = pagestart_.front();
}

std::string_view PageTable::prolog(std::string_view document) const {
  return between(document, 0, EndProlog_);
}

std::string_view PageTable::setup(std::string_view document) const {
  return between(document, BeginSetup_, EndSetup_);
}

std::string_view PageTable::page(std::string_view document, int number) const {
  // `at` throws for a number outside 1 to `NumberOfPages()`.
  return between(document, pagestart_.at(number - 1), pagestart_.at(number));
}

std::string PageTable::PrintPage(std::string_view document, std::optional<PageRange> range) const {
  if (!range) return std::string(between(document, 0, pagestart_.back()));
  std::string job(prolog(document));
  if (BeginSetup_ > 0) job.append("%%BeginSetup\n").append(setup(document));
  for (int number = range->first; number <= range->last; ++number) {
    // A page's own comment stands at the end of the piece before it, so each page is given a new
    // one with its number in the document.
    job.append("%%Page: " + std::to_string(number) + "\n").append(page(document, number));
  }
  return job;
}

}  // namespace viewer
