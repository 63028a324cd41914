// From the user's syntax through the real server and the real engine to the right documents.
#include <gmock/gmock.h>

#include "gui/core/query.h"
#include "gui/core/results.h"
#include "tests/support/server/test_client.h"
#include "tests/support/server/test_server.h"

namespace {

using namespace okv;
using gui::Join;
using gui::QueryRow;
using testing::MatchesRegex;
using Waiting = test::TestClient::Waiting;

constexpr int synopsis_zone = 128;
constexpr int date_zone = 31;

// Each test gets a server of its own with the same five reports. The expected ids in the tests
// follow from these texts and dates, so changing a word here can change several of them.
class Road : public testing::Test {
 protected:
  Road() {
    // Three hundred words part "boot" from "disk" in d4. The document is found for "boot" but must
    // not be for "(boot disk)", which wants the two close together.
    std::string far;
    for (int i = 0; i < 300; ++i) far += " filler";
    server.add_report("bugs", "a1", "boot failure", "The boot disk fails.", 19940101);
    server.add_report("bugs", "b2", "disk noise", "A disk spins before the boot.", 19940601);
    server.add_report("bugs", "c3", "compiler", "Booting breaks c++ programs.", 19950101);
    server.add_report("bugs", "d4", "tape", "The tape will boot" + far + " a disk.", 19960101);
    server.add_report("bugs", "e5", "login", "A c program hangs at login.", 19960101);
    // Written before the index is built. The tests expect "c++" to find c3 and not e5, which has a
    // plain "c".
    server.home.write("text/literal", "c++\n");
    server.admin({"index", "bugs"});
    server.start({"-L"});
  }

  /// The ids found, in the order of the alphabet.
  std::string found(const std::vector<QueryRow>& rows, bool fuzzy = false) {
    // The first search of a test logs in, and later ones use the same session.
    if (!client) client.emplace().log_in();
    gui::Form form{.mode = gui::QueryMode::extended};
    // The copy doesn't check the room in the form: a caller may pass no more rows than form.rows
    // holds.
    std::ranges::copy(rows, form.rows.begin());
    const auto query = gui::create_query_string(form, {fuzzy, okv_literals::built_in().terms});
    EXPECT_EQ(query.complaint, "");
    auto hits = hits_of(client->search({"bugs"}, query.text));
    // The expected strings then don't depend on the order in which the engine ranks its hits.
    gui::sort_results(hits, gui::SortKey::document_id);
    std::string ids;
    for (const auto& hit : hits) ids += (ids.empty() ? "" : " ") + hit.docid;
    return ids;
  }

  static gui::Results hits_of(const okv_results& results) {
    EXPECT_EQ(results.status, 0);
    std::string text;
    for (const auto& line : results.lines) text += line;
    return gui::parse_results(text);
  }

  test::TestServer server;
  // Declared after the server and so destroyed before it: the client goes while its server is
  // still there.
  std::optional<test::TestClient> client;
};

TEST_F(Road, ASessionFromLoginToQuit) {
  for (const auto waiting : {Waiting::for_callback, Waiting::by_polling}) {
    // The pattern below has to match the whole log, so the second round must not find the lines of
    // the first.
    server.home.write("logfile", "");
    client.emplace().log_in(waiting);
    const auto dataset = client->call<okv_dataset>(OKVPROC_GET_DATASET).datasets.at(0);
    const auto hits = hits_of(client->search({dataset.entries.at(0).collection}, "tape"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].synopsis, "tape");
    EXPECT_EQ(client->fetch(hits[0].coll, hits[0].path), server.home.read("data/bugs/d4"));
    client->call<Nothing>(OKVPROC_QUIT);
    // The last line expected in the log belongs to the end of the session. Reading the log before
    // the session is gone could miss it.
    ASSERT_TRUE(test::eventually([this] { return server.sessions().empty(); }));

    const std::string time = "[0-9]{11}";
    // A field between bars that ends in eleven digits, a dot and a number, as in
    // "|host.00757382400.12|".
    const std::string id = "\\|[^|]+\\." + time + "\\.[0-9]+\\|";
    EXPECT_THAT(server.log(),
                MatchesRegex("HELLO" + id + "tester@[^|]+\\|" + time + "\\|x11\n" + "CNAME" + id +
                             "1\\|bugs\n" +  //
                             "QUERY" + id + "1\\|" + time + "\\|tape\\|1\\|[0-9.]+\n" + "FNAME" +
                             id + "1\\|/.*/data/bugs/.*d4\n" +  //
                             "ADIEU" + id + time + "\\|none\n"));
  }
}

TEST_F(Road, EachConstructOfARowFindsItsDocuments) {
  // "boot*" adds c3 by its "Booting". The quoted phrase wants the words side by side in this
  // order, which a1 has; the round brackets also take b2, where "disk" comes first. In "{[boot
  // tape] compiler}", d4 meets the inner pair and c3 the other word.
  const std::pair<const char*, const char*> cases[] = {{"boot", "a1 b2 d4"},
                                                       {"BOOT tape", "d4"},
                                                       {"boot ", "a1 b2 d4"},
                                                       {"boot*", "a1 b2 c3 d4"},
                                                       {"\"boot disk\"", "a1"},
                                                       {"(boot disk)", "a1 b2"},
                                                       {"{tape login}", "d4 e5"},
                                                       {"{[boot tape] compiler}", "c3 d4"},
                                                       {"boot ! tape", "a1 b2"},
                                                       {"boot ! {tape noise}", "a1"},
                                                       {"c++", "c3"},
                                                       {"boot* ! c++", "a1 b2 d4"},
                                                       {"lo?in", ""},
                                                       {"absent", ""}};
  for (const auto& [text, ids] : cases) EXPECT_EQ(found({{.text = text}}), ids) << text;
  // No report has both words, so these two hits show that a fuzzy query is content with one of
  // them.
  EXPECT_EQ(found({{.text = "tape login"}}, /*fuzzy=*/true), "d4 e5");
  // Reports b2 and d4 have the word in their text but not in their synopsis.
  EXPECT_EQ(found({{.text = "boot", .field = {.zone = synopsis_zone}}}), "a1");
  EXPECT_EQ(found({{.text = "b2", .field = {.zone = gui::document_id_zone}}}), "b2");
}

TEST_F(Road, DateRowsFindTheirDocuments) {
  // Both bounds include the day named: "> 19950101" finds c3, which is of that very day, and "<
  // 19940601" finds b2.
  const std::pair<const char*, const char*> cases[] = {{"19940601", "b2"},
                                                       {"> 19950101", "c3 d4 e5"},
                                                       {"< 19940601", "a1 b2"},
                                                       {">19940102 <19950101", "b2 c3"},
                                                       {"[>19940102 <19950101]", "b2 c3"}};
  for (const auto& [text, ids] : cases) {
    EXPECT_EQ(found({{.text = text, .field = {.zone = date_zone}}}), ids) << text;
  }
}

TEST_F(Road, FourRowsNestToTheRight) {
  // Read as boot* but not (tape or noise): a1 b2 c3 d4 lose d4 and b2. Nested to the left, "noise"
  // would bring b2 back.
  EXPECT_EQ(found({{.text = "boot*"}, {Join::but_not, "tape"}, {Join::either, "noise"}}), "a1 c3");
  // From the inside out: the dates give a1 b2 c3, without "noise" a1 c3, with "boot" a1, and
  // "login" adds e5. Nested to the left, the date would have removed e5.
  EXPECT_EQ(found({{.text = "login"},
                   {Join::either, "boot"},
                   {Join::both, "< 19951231", {.zone = date_zone}},
                   {Join::but_not, "noise", {.zone = synopsis_zone}}}),
            "a1 e5");
}

TEST_F(Road, ABrowseBeyondTheEndIsEmpty) {
  client.emplace().log_in();
  // Of the five reports, two are left after the first three.
  EXPECT_EQ(hits_of(client->search({"bugs"}, "browse 3")).size(), 2);
  EXPECT_EQ(hits_of(client->search({"bugs"}, "browse 20")).size(), 0);
}

}  // namespace
