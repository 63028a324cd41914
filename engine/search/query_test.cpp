// What queries find, and how they rank it.
#include "engine/base/objects/records.h"
#include "engine/base/objects/session_store.h"
#include "engine/search/query/parser.h"
#include "engine/search/query/thesaurus.h"
#include "tests/support/engine/sample_documents.h"
#include "tests/support/engine/search_fixture.h"

namespace orvex {
namespace {

using test::markup;
using test::thesaurus_file;
using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Gives the tests a small collection whose word counts can be checked by eye, and a table-driven
// check of query against hits. Hits are written as document numbers in the order found, with
// "=rank" where the query asks for ranks, or as an error.
class Queries : public test::SearchTest {
 protected:
  // The documents get the numbers 2 to 9.
  ZRBHANDLE boot_collection() {
    // The stop word file has to exist before the collection that names it is made.
    scratch.write("orvex/stop", "the\n");
    return collection_of(
        "c",
        {"boot disk error", "disk error boot boot", "boot the kernel", "boot boot boot boot",
         "bootp e-mail", "kernel panic", "panic", "start printer"},
        "STP=stop\n");
  }

  void expect_hits(ZRBHANDLE collection, Cases cases) {
    // A failed case does not stop the rest, and the query is printed to tell which one it was.
    for (const auto& [query, hits] : cases) EXPECT_EQ(find({collection}, query), hits) << query;
  }
};

// Ranks under several methods and combinations. Scaled ranks go by the highest count: boot occurs
// 4, 2, 1 and 1 times, hence 1000, 500, 250 and 250. Truncated, it also takes in bootp, the
// normalisers add up to 4 + 1, and document 5 gets 4/5, or 800. Plain counts add node weights:
// with disk at 10, document 3 has 2 + 10 = 12. The phrase "boot boot" fits three times into four
// words, and three times two words is 6.
TEST_F(Queries, RanksAreThoseWorkedOutByHand) {
  // The weighted figures come out when disk, in 2 of 8 documents, weighs twice as much as boot, in
  // 4 of 8. For document 3 boot then stands at 250 and disk at 1000: the mean is (250 + 2 * 1000)
  // / 3 = 750, and the p-norm is the root of (250² + 1000²) / 2, or 728. Both combinations also
  // find documents 4 and 5, which lack disk. The filter takes its documents from disk alone, and
  // their ranks are the counts of boot.
  expect_hits(boot_collection(),
              {{"`2:4$v boot", "5=1000 3=500 2=250 4=250"},
               {"`2:4$v`t boot disk `}", "3=625 2=562"},
               {"`2:4$v`\"vokv.zrh`} `t `32:255s `t boot disk  `} `} ", "3=625 2=562"},
               // Without term weights as node weights, the weaker word decides.
               {"`2:3$v boot disk", "3=250 2=125"},
               {"`2:4$v`1t boot disk `}", "3=750 2=708 5=166 4=41"},
               {"`2:3$v`2u boot disk `}", "3=728 2=712 5=353 4=88"},
               {"`2:3$v boot `1x disk", "5=500 4=125 2=1 3=1"},
               {"`2:4$v boot`-w", "5=800 3=400 2=200 4=200 6=200"},
               {"`2:4>300$v boot", "5=1000 3=500"},
               {"`2:1$v `u boot `10$s disk `}", "3=12 2=11 5=4 4=1"},
               {"`2:1$v `p boot boot `}", "5=6 3=2"},
               {"`2:2$v `u boot disk kernel `}", "2=2 3=2 4=2 5=1 7=1"},
               {"`2:1$v `+u disk boot `}", "3=2 2=1"},
               {"`2:9999$v boot", "2 3 4 5"}});
}

TEST_F(Queries, AbsentWordsMatchNothingAndStopWordsAreIgnored) {
  // An absent word empties an AND but not an OR, and NOT of it excludes nothing. A stop word keeps
  // its place in a phrase, so "boot kernel" misses "boot the kernel" until the phrase is given a
  // span. Negations nest: NOT (NOT panic OR kernel) leaves panic without kernel, which is document
  // 8 and not 7. In the mean, NOT boot lowers no rank to nothing: documents 6 and 9 still get a
  // third.
  expect_hits(boot_collection(), {{"boot zzz", ""},
                                  {"`u kernel zzz `}", "4 7"},
                                  {"panic `x zzz", "7 8"},
                                  {"the", ""},
                                  {"the panic", "7 8"},
                                  {"`p boot the kernel `}", "4"},
                                  {"`p boot kernel `}", ""},
                                  {"`3p boot kernel `}", "4"},
                                  {"`x boot", "6 7 8 9"},
                                  {"`p `u `x disk panic `} `x kernel `}", "8"},
                                  {"`x `u `x panic kernel `}", "8"},
                                  {"`u panic `x boot`-w `}", "7 8 9"},
                                  {"`2:4$v `1t panic `x boot `}", "7=1000 8=1000 6=333 9=333"},
                                  {"", ""}});
}

TEST_F(Queries, WordsAreCutAsInTheDocuments) {
  const auto words =
      collection_of("w", {"load login logout", "the dog's e-mail", "email (dogs) 3.14",
                          "20 100 1,500", "`12vc++`11v x", "c x"});
  // The possessive "dog's" is found by dog while "dogs" is not, and with the mode at 0 neither is.
  // A plain hyphen finds only the hyphenated word, a soft one also email. Numbers are compared by
  // value, so 1,500 lies between 1000 and 2000. Closing an operator that is not open does no harm.
  expect_hits(words, {{"lo`!win", "2"},
                      {"l`!wg`-w", "2"},
                      {"dog", "3"},
                      {"`5:0v dog", ""},
                      {"e-mail", "3"},
                      {"e`-~mail", "3 4"},
                      {"`p email (dogs) 3.14. `}", "4"},
                      {"`12vc++`11v x", "6"},
                      {"`#z 15 30 `}", "5"},
                      {"`#z 1000-2000`}", "5"},
                      {"\\Cu load dogs \\C}", "2 4"},
                      {"`} load `} `q`A", "2"},
                      {"`1;1u load 20 x `}", "6 7"}});
}

TEST_F(Queries, ZonesAndDatesNarrowAndOrder) {
  const auto zoned = collection_of("z", {"`40s disk `s boot", "`50s disk boot", "disk"});
  // Without a zone setting only document 4 has disk where the query looks. A setting holds for the
  // next word alone: after disk in zone 40, boot is found outside it. Two date bounds must both
  // hold, so an end in 1994 finds nothing and an end in 1995 finds all three documents.
  expect_hits(zoned, {{"disk", "4"},
                      {"`40s disk boot", "2"},
                      {"`40;50s disk", "2 3"},
                      {"`45:255s `t disk boot `}", "3"},
                      {"`1s disk", ""},
                      {"`300s disk", ""},
                      {"`31s`>z 1 Jan 1995`}", "2 3 4"},
                      {"`t `32;31s `t `>z 19940101`<z 19941231 `} `} `}", ""},
                      {"`t `32;31s `t `>z 19940101`<z 19951231 `} `} `}", "2 3 4"},
                      {"`31s`>z 19940101`31s`>z 19940102", "2 3 4"},
                      {"`3<$v `32:255s boot", "2=1021473 3=1021473"},
                      {"`3>19960101$v disk", ""}});
}

TEST_F(Queries, ListsAndHostStringsOfTheSessionStoreCanBeNamed) {
  const auto collection = boot_collection();
  ZRSEARCH* earlier = run({collection}, QueryText{"error"});
  const std::string list = "`1r" + std::to_string(result_list_id(earlier)) + ";`}";
  // The stored list keeps positions: error is followed by boot in document 3 but not in document
  // 2, though both are in the list.
  EXPECT_EQ(find({collection}, "`p " + list + " boot `}"), "3");

  // Two of the strings name each other, which has to end in an error and not in endless expansion.
  for (const auto& [name, text] : Cases{{"crash", "`u `!rhalt`} error `}"},
                                        {"halt", "panic"},
                                        {"ping", "`!rpong`}"},
                                        {"pong", "`!rping`}"}}) {
    const int object =
        zrmfocrt(session_store(api), ObjectType::host_string, 0, ObjectKind::text, 0, name);
    zrfputs(markup(text), zrmfsopn(session_store(api), object, Open::write).get());
  }
  // A list written out in the query may name a document that does not exist, such as 99, which is
  // dropped; numbers out of order are an error.
  expect_hits(collection, {{"`!rcrash`}", "2 3 7 8"},
                           {"`!rping`}", "error 88/0"},
                           {"`\"r 3 5/1/2;5 0:7 99`}", "3 5 7"},
                           {"boot `x`\"r3 5`}", "2 4"},
                           {"`\"r 5 3`}", "error 12/0"},
                           {"`\"r 2147483641`}", "error 13/0"},
                           {"`r99;`}", "error 46/54"}});
  EXPECT_EQ(hits_of(run({collection}, StoredQuery{"halt"})), "7 8");
  // Using the list in other queries has left the earlier search's own hits as they were.
  EXPECT_EQ(hits_of(earlier), "2 3");
  EXPECT_EQ(zrmfoget(session_store(api), from_the_edge, ObjectType::result_data), -1)
      << "no list is left";
}

TEST_F(Queries, AListInAFileCanBeNamedUnlessQueriesComeFromOutside) {
  std::string store = scratch.path("store");
  ASSERT_EQ(zrsmopen(api, store, Open::truncate | Open::read | Open::write), 0);
  const auto collection = boot_collection();
  ZRSEARCH* earlier = run({collection}, QueryText{"kernel"});
  // The store is copied while the earlier search still has its list in it, and the query names
  // that list by its id and the path of the copy.
  const std::string query = "boot `r" + std::to_string(result_list_id(earlier)) + ";" +
                            scratch.write("kept", scratch.read("store")) + "`}";
  EXPECT_EQ(hits_of(earlier), "4 7");
  EXPECT_EQ(find({collection}, query), "4");
  confine_query_files(api);
  EXPECT_EQ(find({collection}, query), "error 46/10");
}

TEST_F(Queries, AThesaurusAddsAlternatives) {
  EXPECT_EQ(zrhs_val("xyz"), (ThesaurusKey{0x7B, 0x58, 0x9C, 0x1A, 0, 0}));
  const auto collection = boot_collection();
  const auto path = scratch.write("t.zrh", thesaurus_file());
  scratch.write("loop.zrh", thesaurus_file(2100));
  scratch.write("bad.zrh", "short");
  // No document but 9 holds start; the others come in through its alternatives, which also work
  // within a phrase. Booting is in no document at all and finds only by its other forms. The
  // truncated word gets no alternatives, and a file too short to be a thesaurus is an error.
  expect_hits(collection, {{"`\"vt.zrh`} Start", "2 3 4 5 7 9"},
                           {"`\"vt.zrh`} booting`x disk", "4 5 6"},
                           {"`\"vt.zrh`} `p start the kernel`} ", "4"},
                           {"`\"vt.zrh`} e-mail boo`-w", "6"},
                           {"`\"vloop.zrh`} start", "9"},
                           {"`\"vbad.zrh`} start", "error 46/5"}});
  EXPECT_EQ(find({collection}, "`\"v" + path + "`} booting"), "2 3 4 5 6");
  // With files confined, the thesaurus outside is passed over without an error, and booting alone
  // finds nothing.
  confine_query_files(api);
  EXPECT_EQ(find({collection}, "`\"v" + path + "`} booting"), "");
}

TEST_F(Queries, LemmaRulesMakeVariants) {
  const auto collection = collection_of("l", {"colour", "color", "colours", "colorss", "col"});
  scratch.write("r.lem", "spelling\n:or  our\n%s\n%ors \n>x   y\n");
  scratch.write("long.lem", ":a   bcdef\n");
  // No document holds colors itself, so the hits come from the rules, and at level 0 there are
  // none. A missing rule file leaves the plain word.
  expect_hits(collection, {{"`!vr.lem`} colors", "2 3 4 6"},
                           {"`!vr.lem 0`} colors", ""},
                           {"`!vnone.lem`} color", "3"},
                           {"`!vlong.lem`} color", "error 46/12"}});
}

// The most documents that a query can match, from its terms' counts: the hit list's room is taken
// from it, so it must never fall short of what the query finds where it is told.
TEST(MostDocuments, BoundsWhatATreeCanMatchAndTellsNothingWhereItCannot) {
  ZRSAREA area{std::size_t{1} << 20};
  const auto node = [&area](NodeKind kind, std::int32_t documents = 0,
                            std::vector<Node> children = {}) {
    // Charged by hand, because the node's destructor gives its cost back; without this the
    // unsigned count would wrap below zero.
    area.used += ZRQNODE::cost;
    Node made = std::make_unique<ZRQNODE>(area, kind);
    made->documents = documents;
    made->children = std::move(children);
    return made;
  };
  // Nodes are owned by unique pointers and cannot be copied out of an initializer list, so they
  // are moved in one at a time.
  const auto list = [](auto... nodes) {
    std::vector<Node> children;
    (children.push_back(std::move(nodes)), ...);
    return children;
  };
  const auto term = [&node](std::int32_t documents) { return node(NodeKind::term, documents); };
  const auto none = std::optional<std::int64_t>{};
  Node unranked_and = node(NodeKind::all_of, 0, list(term(5), term(7)));
  unranked_and->combination = Combination::mean;

  // A union adds up, 40 + 3 = 43, and one term without a count leaves it untold; an intersection
  // takes the least and passes over what it cannot tell. Under the mean, AND counts as a union, 5
  // + 7 = 12. A stop word does not bound a phrase, but an absent word brings the bound to 0. The
  // nodes must go before the area, which they refer to.
  const std::pair<Node, std::optional<std::int64_t>> cases[] = {
      {term(40), 40},
      {term(0), none},
      {node(NodeKind::any_of, 0, list(term(40), term(3))), 43},
      {node(NodeKind::any_of, 0, list(term(40), term(0))), none},
      {node(NodeKind::all_of, 0, list(term(40), term(3))), 3},
      {node(NodeKind::all_of, 0, list(term(0), term(3))), 3},
      {std::move(unranked_and), 12},
      {node(NodeKind::all_of, 0, list(term(40), node(NodeKind::negation, 0, list(term(3))))), 40},
      {node(NodeKind::negation, 0, list(term(3))), none},
      {node(NodeKind::phrase, 0, list(term(9), node(NodeKind::ignored), term(12))), 9},
      {node(NodeKind::near, 0, list(term(9), node(NodeKind::absent))), 0},
      {node(NodeKind::filter, 0, list(term(9), term(1))), 9},
      {node(NodeKind::range), none},
  };
  for (const auto& [tree, most] : cases) {
    EXPECT_EQ(most_documents(*tree), most) << static_cast<int>(tree->kind);
  }
}

}  // namespace
}  // namespace orvex
