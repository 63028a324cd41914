#include "engine/index/filter_chain.h"

#include "engine/base/messages.h"
#include "engine/index/filter_table.h"
#include "tests/support/engine/collection_fixture.h"

namespace orvex {
namespace {

class FilterChain : public test::CollectionTest {
 protected:
  // What the chain delivers, or "result/error".
  std::string through(std::string_view filters, ChainOptions options = {}) {
    Stream chain;
    const int result = zrfhop(api, document, filters, options, chain);
    if (result != 0) return std::to_string(result) + '/' + std::to_string(number_of(error()));
    const std::string text = read_rest(chain.get());
    return chain->failed() ? "failed" : text;
  }

  std::string document = scratch.write("doc", "some text");
  test::ScopedVariable libraries{"ZRHOME", SAMPLE_FILTERS_HOME};
};

TEST(FilterName, EndsAtAnOptionAnArgumentOrTheNextFilter) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"s*", "s", 0},  {"s*", "s12", 0}, {"r", "r/x", 0}, {"r", "r:s", 0},  {"r", "r!x", 0},
      {"r", "rc", -1}, {"rc", "r", 1},   {"dc*", "d", 1}, {"t", "\xE9", 1}, {"t", "T", 1}};
  for (const auto& [name, text, order] : cases) EXPECT_EQ(zrfnmcmp(name, text), order) << text;
}

TEST_F(FilterChain, LoadsExternalFiltersAndChecksEveryList) {
  scratch.write("orvex.ezr",
                "# comment\n\n"
                " FIDF up*\tsamplezr* upper_open - \n"
                "FIDF t samplezr* upper_open -\n"
                "FIDF large samplezr* upper_open large_info\n"
                "FIDF absurd samplezr* upper_open absurd_info\n"
                "FIDF mute samplezr* - -\n"
                "FIDF lost samplezr* no_such_symbol -\n"
                "FIDF gone /no/such.so upper_open -\n"
                "ELP other samplezr* upper_open -\n");
  const std::pair<std::string, const char*> cases[] = {
      {"", "some text"},
      {"up", "SOME TEXT"},
      {"upper:up:s!x:y", "SOME TEXT"},
      {"up!" + std::string(249, 'x'), "SOME TEXT"},
      {"up!" + std::string(250, 'x'), "-1/13"},
      {"s!" + std::string(254, 'x'), "-1/13"},
      {"s:up", "-1/16"},
      {"large", "-1/62"},
      {"absurd", "-400/8"},
      {"mute", "-1/80"},
      {"other:sw", "-1/80"},
      {"lost", "-1/85"},
      {"gone", "-1/86"},
  };
  for (const auto& [filters, expected] : cases) EXPECT_EQ(through(filters), expected) << filters;
  EXPECT_EQ(through("t", {.external_first = true}), "SOME TEXT");

  zreserr(api, Error::cannot_read, {});
  EXPECT_EQ(through("up"), "SOME TEXT") << "an old read error is not this document's";
}

TEST_F(FilterChain, AMalformedListFailsWholeAndIsReadAgain) {
  for (const char* line : {"FIDF a b c\n", "FIDF a b c d e\n", "FIDX a b c d\n", "FIDF a b c d"}) {
    scratch.write("orvex.ezr", std::string("FIDF up samplezr* upper_open -\n") + line);
    EXPECT_EQ(through("up"), "-1/12") << line;
  }
}

TEST_F(FilterChain, TheMessageCatalogsListComesBeforeTheFile) {
  auto catalog =
      zrmfinit(api, scratch.path("orvex.zrc"), Open::read | Open::write | Open::truncate);
  ASSERT_EQ(write_message_set(catalog.get(), "fiftab",
                              {{1, "# first\\n"}, {2, "FIDF listed samplezr* upper_open -\\n"}}),
            0);
  ASSERT_EQ(zrmfterm(std::move(catalog)), 0);
  EXPECT_EQ(through("listed"), "SOME TEXT");
}

TEST_F(FilterChain, ReadsACollectionsIndexLogAndAnOpenSlot) {
  make_collection("c", {}, "LOG=c.log\n");
  scratch.write("c.log", "logged");
  EXPECT_EQ(through("rl/c"), "logged");
  EXPECT_EQ(through("rl/absent"), "-1/9");
  EXPECT_EQ(read_rest(zrfdopen(api, zrrfopen(api, document, Open::read), "s").get()), "some text");
}

}  // namespace
}  // namespace orvex
