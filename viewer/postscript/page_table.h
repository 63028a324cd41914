// Cuts a PostScript document into its prolog, its setup section and its pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/postscript/fixers.h"

namespace viewer {

/// A position in a document. A comment's position is that of the end of its line.
using Offset = std::int64_t;
inline constexpr Offset not_seen = -1;

/// The document's own structuring comments, leaving out those of the files it includes.
struct Comments {
  Offset EndProlog = not_seen;
  Offset BeginSetup = not_seen;
  Offset EndSetup = not_seen;
  Offset Trailer = not_seen;
  std::vector<Offset> pages;
  const Fixer* fixer = nullptr;  ///< The first that a line of the document calls for.
};

enum class ScanExtent { whole_document, up_to_first_page };
Comments scan_comments(std::string_view document, ScanExtent extent = ScanExtent::whole_document);

enum class FirstLine { postscript, other_text, binary };
FirstLine classify_first_line(std::string_view document);

/// Pages are counted from 1.
struct PageRange {
  int first = 1;
  int last = 1;

  bool is_within(int pages) const { return first >= 1 && first <= last && last <= pages; }
};

class PageTable {
 public:
  /// One empty page.
  PageTable() = default;
  /// A document without page comments is one page.
  static PageTable from_comments(const Comments& comments, Offset length);
  /// For the page ends that an interpreter has found.
  static PageTable from_page_ends(const Comments& comments, const std::vector<Offset>& ends,
                                  Offset length);

  /// Where each page starts, and where the last one ends. A page includes the next one's comment.
  const std::vector<Offset>& pagestart() const { return pagestart_; }
  int NumberOfPages() const { return static_cast<int>(pagestart_.size()) - 1; }
  bool setup_lacks_its_end() const { return BeginSetup_ > 0 && EndSetup_ <= 0; }

  std::string_view prolog(std::string_view document) const;
  std::string_view setup(std::string_view document) const;
  std::string_view page(std::string_view document, int number) const;

  /// What a printer needs for those pages, or for all. The range must be within the document.
  std::string PrintPage(std::string_view document, std::optional<PageRange> range) const;

 private:
  PageTable(const Comments& comments, std::vector<Offset> pagestart);

  std::vector<Offset> pagestart_{0, 0};
  Offset EndProlog_ = not_seen;
  Offset BeginSetup_ = not_seen;
  Offset EndSetup_ = not_seen;
};

}  // namespace viewer
