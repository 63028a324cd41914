/*
 * Checks how documents are cut, using texts small enough for their offsets to be counted by hand.
 * The table tests scan a text and build the table from its comments; one of them also builds it
 * from an empty list of page ends and expects the same parts. The last test needs no table.
 */
#include "viewer/postscript/page_table.h"

#include <gtest/gtest.h>

namespace viewer {
namespace {

using Texts = std::vector<std::string_view>;

constexpr std::string_view three_pages =
    "%!PS-Adobe-3.0\n/a 1 def\n%%EndProlog\n%%BeginSetup\n/b 2 def\n%%EndSetup\n"
    "%%Page: 1 1\n1\n%%Page: 2 2\n2\n%%Page: 3 3\n3\n%%Trailer\nend\n";

PageTable table_of(std::string_view document) {
  return PageTable::from_comments(scan_comments(document), std::ssize(document));
}

TEST(PageTable, CutsAtTheStructuringComments) {
  const auto table = table_of(three_pages);
  // The first three are the ends of the "%%Page:" lines: prolog and setup take 69 characters and
  // the first page comment 12, which makes 81. The last is the end of the trailer's line.
  EXPECT_EQ(table.pagestart(), (std::vector<Offset>{81, 95, 109, 121}));
  EXPECT_EQ(table.PrintPage(three_pages, PageRange{2, 3}),
            "%!PS-Adobe-3.0\n/a 1 def\n%%EndProlog\n%%BeginSetup\n"
            "%%BeginSetup\n/b 2 def\n%%EndSetup\n%%Page: 1 1\n"
            "%%Page: 2\n2\n%%Page: 3 3\n"
            "%%Page: 3\n3\n%%Trailer\n");
  // The text has 125 characters; the "end" line after the trailer is not printed.
  EXPECT_EQ(table.PrintPage(three_pages, std::nullopt), three_pages.substr(0, 121));
}

TEST(PageTable, OnlyTheDocumentsOwnCommentsMakePages) {
  const struct {
    std::string inner;
    // 2 means that the inner page comment was passed over, or that there was none; 3 means that it
    // counted.
    int pages;
  } cases[] = {
      {"%!PS-Adobe-3.0 EPSF-3.0\n%%Page: x\n%%Trailer\n", 2},
      {"%!PS-Adobe-3.01 EPSF-3.0\n%%Page: x\n%%Trailer\n", 3},
      {"%%BeginDocument\n%%BeginDocument\n%%EndDocument\n%%Page: x\n%%EndDocument\n", 2},
      {"%%BeginDocument\n%!PS-Adobe-3.0 EPSF-3.0\n%%Page: x\n%%EndDocument\n", 2},
      {"%%BeginDocument\n%!PS-Adobe-3.0 EPSF-3.0\n%%Trailer\n%%Page: x\n%%EndDocument\n", 2},
      {"%%EndDocument\n%!PS-Adobe-\n", 2},
      {"%%Trailer\n", 2},
  };
  for (const auto& [inner, pages] : cases) {
    // The outer header is itself an EPS header, so this also checks that the first line opens no
    // inclusion.
    const auto document = "%!PS-Adobe-3.0 EPSF-3.0\n%%Page: 1\n" + inner + "%%Page: 2\nlast";
    const auto table = table_of(document);
    EXPECT_EQ(table.NumberOfPages(), pages) << inner;
    // Holds even where a trailer was noted before page 2, as the page then runs to the document's
    // end.
    EXPECT_EQ(table.page(document, table.NumberOfPages()), "last") << inner;
  }
}

TEST(PageTable, TheOnlyOrFirstPageStartsAfterPrologAndSetup) {
  const struct {
    std::string_view document;
    Texts prolog_setup_page;
  } cases[] = {
      {"", {"", "", ""}},
      {"%!\npage", {"", "", "%!\npage"}},
      {"%!\n%%EndProlog\npage", {"%!\n%%EndProlog\n", "", "page"}},
      {"%!\n%%BeginSetup\ns\n%%EndSetup\npage", {"%!\n%%BeginSetup\n", "s\n%%EndSetup\n", "page"}},
  };
  for (const auto& [text, parts] : cases) {
    // Without page ends the whole text is one page, from which prolog and setup are then taken.
    const auto counted = PageTable::from_page_ends(scan_comments(text), {}, std::ssize(text));
    for (const auto& table : {table_of(text), counted}) {
      EXPECT_EQ((Texts{table.prolog(text), table.setup(text), table.page(text, 1)}), parts);
    }
  }
  EXPECT_TRUE(table_of("%!\n%%BeginSetup\npage").setup_lacks_its_end());
}

TEST(PageTable, TellsTextFromBinaryByTheFirstLine) {
  EXPECT_EQ(classify_first_line("%!\x01"), FirstLine::postscript);
  EXPECT_EQ(classify_first_line("plain words\n\x01"), FirstLine::other_text);
  EXPECT_EQ(classify_first_line(""), FirstLine::other_text);
  // A tab is below the space character and so is not printable here.
  EXPECT_EQ(classify_first_line("a\ttab\n"), FirstLine::binary);
}

}  // namespace
}  // namespace viewer
