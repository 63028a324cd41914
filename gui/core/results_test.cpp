/*
 * Checks the way from the server's lines to sorted hits and printed rows, and then the choice of a
 * document's form. In the sorting test the path serves as a tag of one digit, so an order can be
 * written as "321". The tests build their entries by hand, apart from the first, which parses
 * them.
 */
#include "gui/core/results.h"

#include <gmock/gmock.h>

#include "gui/core/document_forms.h"

namespace gui {
namespace {

using testing::ElementsAre;

TEST(Results, EmptyFieldsAndLongLinesLoseNothing) {
  // A path of 1500 characters must come through whole.
  const std::string path(1500, 'p');
  // The first line has no BEL and is skipped. The last has only two fields, and the rest take
  // their defaults.
  EXPECT_THAT(parse_results("unindexed \nbugs\a\a" + path + "\a\a800000000\a57\a34\nb\at"),
              ElementsAre(result_entry{"bugs", "", path, "", 800000000, 57, 34},
                          result_entry{.coll = "b", .docid = "t"}));
}

TEST(Results, EachKeyHasItsOrderAndTiesTheirs) {
  // "x" and "X" are equal when case is ignored, so all three tie by collection.
  const Results hits{{"x", "b", "1", "Zebra", 30, 5},
                     {"X", "C", "2", "apple", 9, 5},
                     {"x", "a", "3", "Mango", 200, 7}};
  // By relevance, 1 and 2 tie at 5 yet come out as 2, 1: the first exchange puts 3 in front and
  // sends 1 to the end. By collection each comparison swaps, which reverses the list.
  const std::pair<SortKey, const char*> cases[] = {{SortKey::relevance, "321"},
                                                   {SortKey::date, "312"},
                                                   {SortKey::collection, "321"},
                                                   {SortKey::document_id, "312"},
                                                   {SortKey::synopsis, "231"}};
  for (const auto& [key, order] : cases) {
    // Each key starts from the original order, because the order of ties depends on it.
    auto sorted = hits;
    sort_results(sorted, key);
    EXPECT_EQ(sorted[0].path + sorted[1].path + sorted[2].path, order);
  }
}

TEST(Results, ALongRowIsWrappedOnceUnderTheSynopsis) {
  const auto text = [](const std::string& synopsis) {
    return print_resultslist({{"collection", "a-long-document-id", "", synopsis}});
  };
  const std::string head = "a-long-docum  collecti  ";
  // 24 columns before the synopsis and 51 characters of it make exactly 75, the longest row that
  // is left alone.
  const std::string fits(51, 'x');
  const std::string next_line = "\n" + std::string(24, ' ');
  EXPECT_EQ(text(fits), head + fits + "\n");
  // The blank at index 75 becomes the break, so the second line holds nothing but its indent.
  EXPECT_EQ(text(fits + " "), head + fits + next_line + "\n");
  // The only blank of the synopsis within reach follows the "a". The rest goes on one line however
  // long it is, since a row is broken only once.
  EXPECT_EQ(text("a " + fits + " " + fits), head + "a" + next_line + fits + " " + fits + "\n");
}

TEST(DocumentForms, TheBestFormIsFetchedUnderItsName) {
  // With several bits set, postscript wins over picture and text, picture over text, and text over
  // the description. Without any bit the hit's own path is used.
  const std::pair<int, const char*> cases[] = {{0, "the/path"},
                                               {1, "documents/7.ascii.Z"},
                                               {1 + 2 + 128, "documents/7.postscript.Z"},
                                               {1 + 128, "documents/7.picture"},
                                               {1 + 32, "documents/7.ascii.Z"},
                                               {4 + 32, "descriptions/7.desc"}};
  for (const auto& [flags, name] : cases) {
    const result_entry hit{.docid = "7", .path = "the/path", .doctype = flags};
    EXPECT_EQ(document_name(hit, best_form(hit).value()), name);
  }
  // Quillon comes before postscript. Bits 4 and 8 alone offer no form at all.
  EXPECT_EQ(best_form({.doctype = 64 + 2}), DocumentForm::quillon);
  EXPECT_EQ(best_form({.doctype = 4 + 8}), std::nullopt);
  // The forms are not listed by preference: the description stands ahead of postscript here,
  // though it is the last to be fetched.
  EXPECT_THAT(available_forms({.doctype = 34}),
              ElementsAre(DocumentForm::description, DocumentForm::postscript));
}

}  // namespace
}  // namespace gui
