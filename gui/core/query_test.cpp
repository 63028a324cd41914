/*
 * Checks the query strings built from a text row, a date row, a row with its field and a whole
 * form, then the list of collections a form names. Expected strings show ESC as '^', which
 * legible() puts in, except for one whole-form string that is compared raw. A rejected row comes
 * back empty and is shown as "invalid", while the whole-form builder reports through its complaint
 * text. Options are passed in explicitly, mostly the shared `plain`.
 */
#include "gui/core/query.h"

#include <gmock/gmock.h>

namespace gui {
namespace {

using testing::ElementsAre;

const QueryOptions plain{.literals = okv::okv_literals::built_in().terms};

// With '^' for ESC, so that the cases can be read.
std::string legible(std::optional<std::string> query) {
  // A word for the empty result lets accepted and rejected queries be compared as strings, so a
  // failure prints what was really built.
  if (!query) return "invalid";
  std::ranges::replace(*query, '\033', '^');
  return *query;
}

TEST(QueryBuilder, WritesEachConstructOfATextRow) {
  // "Qds+" and "lo?in" come out between ^[12v and ^[11v, while "a[1" stays bare: a bracket inside
  // a word opens no group. The last case but two closes a group before it opens one and is still
  // accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"[boot disk]", "^[t boot disk ^[} "},
      {"{a\t(b c)}", "^[u a ^[y b c ^[} ^[} "},
      {"boot ! disk", "boot ^[x disk "},
      {"boot *", "boot^[-w "},
      {"\"boot disk\"*", "^[p boot disk^[} ^[-w "},
      {"Qds+ lo?in a[1", "^[12vQds+^[11v ^[12vlo?in^[11v a[1 "},
      {"boot disk] [x", "boot disk ^[} ^[t x "},
      {"boot ", "boot  "},
      {"  ", " "}};
  for (const auto& [text, query] : cases) EXPECT_EQ(legible(parse_query(text, plain)), query);
  // An operator needs a word on both sides, a group needs more than one word, and quotes and
  // brackets must be closed by their own kind. "boot] [disk" fails where "boot disk] [x" passes,
  // because only one word stands before its bracket.
  for (const auto* text :
       {" !boot", "[boot]", "boot !", "\"boot disk", "a \"", "boot] [disk", "[a b}", "(a b", "*"}) {
    EXPECT_EQ(legible(parse_query(text, plain)), "invalid") << text;
  }
}

TEST(QueryBuilder, WritesDateRows) {
  // A bare date is written as an equality. Two comparisons in one row run straight on, and the
  // closing mark comes once, after the last.
  const std::pair<const char*, const char*> cases[] = {
      {"19940101", "^[=z 19940101 ^[}"},
      {"> 19940101", "^[>z 19940101 ^[}"},
      {">19940101 <19950101", "^[>z 19940101^[<z 19950101 ^[}"},
      {"[1994 1995]", "^[t ^[=z 1994^[=z 1995 ^[} ^[}"}};
  for (const auto& [text, query] : cases) EXPECT_EQ(legible(parse_date_query(text, plain)), query);
  // A comparison must be one sign followed by a number: "=>" is refused, and so are trailing
  // letters, a sign with nothing after it and a sign before a group.
  for (const auto* text : {"=>1994", "1994x", ">", "[]", "[1994", ">[1994]", "1994 <"}) {
    EXPECT_EQ(legible(parse_date_query(text, plain)), "invalid") << text;
  }
}

TEST(QueryBuilder, WrapsARowInItsField) {
  const auto row = [](const char* text, int zone, const QueryOptions& options) {
    return legible(parse_one_query({.text = text, .field = {.zone = zone}}, options));
  };
  EXPECT_EQ(row("boot", 5, plain), "^[t ^[5s ^[t boot  ^[} ^[}");
  // Zone 31 sends the row through the date rules, so "1994" becomes an equality and not a word.
  EXPECT_EQ(row("1994", 31, plain), "^[t ^[32;31s ^[t ^[=z 1994 ^[} ^[} ^[}");
  // Zone 0 is written as the range 32:255. The fuzzy option changes the row's own group marks to
  // ^[1t but leaves the outermost ^[t alone.
  EXPECT_EQ(row("[a b]", 0, {.fuzzy = true}), "^[t ^[32:255s ^[1t ^[1t a b ^[}  ^[} ^[}");
  // A form left in its default mode uses its first row only, so "unused" must not show up in the
  // query.
  EXPECT_EQ(
      create_query_string({.rows = {{{.text = "boot* ! c++"}, {.text = "unused"}}}}, plain).text,
      "\033[2:4$v\033[\"vokv.zrh\033[} \033[t \033[32:255s \033[t boot\033[-w \033[x "
      "\033[12vc++\033[11v  \033[} \033[} ");
}

TEST(QueryBuilder, JoinsEachRowToThoseBelowByTheNextFilledRow) {
  // The blank second row drops out together with its join. "a" is therefore tied to the rest by
  // the join of "b", and "b" to "c" by the join of "c", which nests to the right: a but not (b or
  // c).
  Form form{.mode = QueryMode::extended,
            .rows = {{{.text = "a"},
                      {.join = Join::both},
                      {.join = Join::but_not, .text = "b"},
                      {.join = Join::either, .text = "c"}}}};
  const auto row = [](const std::string& word) {
    return "^[t ^[32:255s ^[t " + word + "  ^[} ^[}";
  };
  const std::string prefix = "^[2:4$v^[\"vokv.zrh^[} ";
  EXPECT_EQ(legible(create_query_string(form, plain).text),
            prefix + "^[t " + row("a") + " ^[x ^[u " + row("b") + " " + row("c") + " ^[} ^[} ");

  // With only "b" filled there is nothing above it to join, so its but_not is dropped and no group
  // is put around it.
  form.rows[0].text = form.rows[3].text = "";
  EXPECT_EQ(legible(create_query_string(form, plain).text), prefix + row("b") + " ");
  // Both the first and the second row are bad, and the complaint names the lower one.
  form.rows[0].text = form.rows[1].text = "!";
  EXPECT_EQ(create_query_string(form, plain).complaint, "Invalid search <2nd line>!");
  EXPECT_EQ(create_query_string({}, plain).complaint, "Nothing to search on!");
}

TEST(Form, NamesTheCollectionsOfItsFilledRows) {
  // The two entries for "a" become one collection, and its entry with zone 0 is not kept, which
  // leaves a single zone.
  const auto collections = collections_of(
      {"Set", {{"A", "a", "x", 1}, {"A", "a", "none", 0}, {"B", "b", "y", 2}, {"C", "c", "z", 3}}});
  ASSERT_EQ(collections.size(), 3);
  EXPECT_EQ(collections[0].zones.size(), 1);

  // Bits 0 and 2 of the selection tick "a" and "c". The default mode looks at the first row only
  // and gives "c". Extended mode adds "a" from the selected ones without naming "c" twice, and the
  // blank third row adds nothing until it is filled. Then "all" gives every collection in its own
  // order.
  Form form{.selection = 0b101,
            .rows = {{{.text = "t", .field = {.scope = "c"}},
                      {.text = "t", .field = {.scope = "selected"}},
                      {.text = "", .field = {.scope = "all"}}}}};
  EXPECT_THAT(get_cnames(form, collections), ElementsAre("c"));
  form.mode = QueryMode::extended;
  EXPECT_THAT(get_cnames(form, collections), ElementsAre("c", "a"));
  form.rows[2].text = "t";
  EXPECT_THAT(get_cnames(form, collections), ElementsAre("a", "b", "c"));
}

}  // namespace
}  // namespace gui
