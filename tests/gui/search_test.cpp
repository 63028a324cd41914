// The form, the list, and what the user keeps of them.
#include <set>

#include "tests/gui/gui_fixture.h"
#include "tests/support/fixed_command.h"

namespace test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Drives the real search program through the SearchGui fixture. Each test calls start(), works the
// base window's form by the labels on it, and waits for a footer text before it reads rows, files
// or the server's log, since the footer is what tells that the program has finished a step. Some
// tests search the fixture's indexed reports, while others first put a script in the place of the
// engine to record the query or send fixed hits.
const std::string bugs = "Problem Reports (bugs)";
const std::string collections = "Collections to search:";

TEST_F(SearchGui, SendsExactlyTheQueryAndNothingThatIsInvalid) {
  // Records the third argument and then the contents of the first two files. The script appends,
  // so a run for one of the refused searches would leave extra text that the exact comparison at
  // the end catches. It prints nothing itself, hence the 0 documents.
  server.replace_trawl("{ echo $3; cat $1 $2; } >>../sent");
  start();
  base->press("Search");
  expect_footer("Nothing to search for!");
  // The newline at the end submits the form, so no press of "Search" follows.
  base->fill(first_row, "[boot]\n");
  expect_footer("Invalid search <1st line>!");
  EXPECT_EQ(base->bells(), 2);
  // start() selected all collections, so a choice here takes one away. With both gone the search
  // is refused, and choosing bugs once more leaves it as the one collection in the recorded query.
  base->choose(collections, bugs);
  base->choose(collections, "Manuals (manuals)");
  base->fill(first_row, "boot* ! c++\n");
  expect_footer("No collections selected!");
  base->choose(collections, bugs);
  base->press("Search");
  expect_footer("0 documents matched query.");
  EXPECT_EQ(server.home.read("sent"),
            "21\nbugs\n\033[2:4$v\033[\"vokv.zrh\033[} \033[t \033[32:255s \033[t boot\033[-w "
            "\033[x \033[12vc++\033[11v  \033[} \033[} ");
}

// The outline holds each label as far as it can be read on the screen.
TEST_F(SearchGui, NoLabelIsCutShortByAShortCollectionName) {
  // Takes the place of the fixture's datasets, so that the short name is the only one left to size
  // the list by.
  server.home.write("text/fullmapfile",
                    "Support:Field Notes:fn:document id:110:^Document ID:\n"
                    "Support:Field Notes:fn:date:31:\n");
  server.add_report("fn", "1", "note", "boot");
  server.admin({"index", "fn"});
  start();
  const std::set<std::string> texts{gui_title,
                                    "File",
                                    "Properties...",
                                    "Help...",
                                    "Get Patch...",
                                    "Support",
                                    "Dataset:",
                                    "Field Notes (fn)",
                                    collections,
                                    first_row,
                                    "in:",
                                    "Clear search",
                                    "Search",
                                    "Browse",
                                    "Sort",
                                    "Display",
                                    "Document   Collection   Synopsis"};
  // A label cut to "Field Not" would be missing from the set and fail here. Elements without a
  // label or an owner give empty texts, which pass.
  for (const auto& element : base->settle().outline()) {
    for (const auto& text : {element.label, element.owner}) {
      EXPECT_TRUE(text.empty() || texts.contains(text)) << text;
    }
  }
  // The loop would also pass if the collection were not shown at all, so its presence is checked
  // apart.
  EXPECT_EQ(base->get(Role::option, "Field Notes (fn)").owner, collections);
}

TEST_F(SearchGui, ListsTwentyAndBrowsesPageByPage) {
  start();
  base->fill(first_row, "boot\n");
  expect_footer("20 documents listed (more found)");
  EXPECT_EQ(listed_ids().size(), 20);

  base->pick("Browse", {"Next"});
  expect_footer("7 documents matched query.");
  const auto second_page = listed_ids();
  base->pick("Browse", {"Previous"});
  expect_footer("20 documents listed (more found)");
  for (const auto& id : second_page) EXPECT_THAT(listed_ids(), testing::Not(Contains(id)));

  // Counted before the window grows, to show that the added height goes to the list and not to
  // empty space around it.
  const auto rows_in_view = base->all(Role::row).size();
  base->resize({900, base->rect().height + 100});
  EXPECT_GT(base->settle().all(Role::row).size(), rows_in_view);
  EXPECT_GT(base->all(Role::list).at(0).rect.width, 850);

  // Another dataset must clear the old hits. The one report in "patches" holds "boot", so the same
  // word then finds 1.
  base->choose("Dataset:", "Fixes");
  EXPECT_THAT(listed_ids(), ElementsAre());
  search("boot", 1);
}

TEST_F(SearchGui, CountsHitsAndNotTheLinesTheyCameIn) {
  // Twenty hits, each sent in two pieces, after the name of a collection without an index.
  server.replace_trawl(
      R"(echo unindexed; for n in $(seq 20); do printf 'b\a%d\a%01500d\as\a1\a1\a0\n' $n 0; done)");
  start();
  // Counting lines would give 21 with the "unindexed" line, and counting pieces 40.
  search("any", 20);
}

TEST_F(SearchGui, SortsByEachKey) {
  // The hits arrive as 2, 3, 1. Their synopses are C, a and b, so the expected 3, 1, 2 holds only
  // if case is ignored. The dates 10, 30 and 5 must go newest first and compare as numbers,
  // because as text 5 would come before 30.
  server.replace_trawl(
      R"(printf 'b\a2\ap\aC\a10\a9\a0\nc\a3\ap\aa\a30\a8\a0\nA\a1\ap\ab\a5\a7\a0\n')");
  // The first list must already follow this default, as the hits do not arrive in the order of
  // their ids.
  start("Averin.SortBy: document id\n");
  search("any", 3);
  EXPECT_THAT(listed_ids(), ElementsAre("1", "2", "3"));
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"relevance", {"2", "3", "1"}},
      {"collection", {"1", "2", "3"}},
      {"date", {"3", "2", "1"}},
      {"synopsis", {"3", "1", "2"}},
      {"document id", {"1", "2", "3"}}};
  for (const auto& [key, order] : cases) {
    base->pick("Sort", {"Sort by " + key});
    expect_footer("Results list sorted by " + key + ".");
    EXPECT_EQ(listed_ids(), order) << key;
  }
}

TEST_F(SearchGui, AnExtendedSearchIsBuiltSavedAndLoaded) {
  start("Averin.querymode: 1\n");
  base->fill(first_row, "tape");
  base->pick("in:", {bugs, "entire doc"});
  EXPECT_THAT(base->settle().chosen(""), ElementsAre("Or"));
  // The second term is not yet limited to bugs as the first is, so "Not" is refused until the next
  // pick, whose index 1 means the second "in:".
  base->choose("", "Not");
  expect_footer("Can't NOT between different collections");

  base->pick("in:", {bugs, "date"}, 1);
  const auto date = popup("set date");
  date.choose("Select documents dated:", "Before");
  // The two fields have no label and are told apart by index. The month is left as it stands, and
  // the field then shows January: 19950115.
  date.fill("", "15", 0);
  date.fill("", "1995", 1);
  date.press("Ok");
  base->choose("", "And");
  EXPECT_EQ(base->settle().field("for:"), "< 19950115");
  base->press("Search");
  // Reports 1001 to 1003 hold "tape" and are dated the 7th, 14th and 21st, so two lie before the
  // 15th.
  expect_footer("2 documents matched query.");
  base->pick("File", {"Save search..."});
  // The device /dev/full can be opened, but each write to it fails for want of space.
  name_file("/dev/full", "Save");
  dismiss_notice("Overwrite");
  expect_footer("Cannot save search");
  name_file(user.path("saved"), "Save");
  // start() ends the running program, so the file has to be complete before that.
  ASSERT_TRUE(eventually([&] { return user.read("saved").ends_with("0\n"); }));

  // The new run has neither the extended mode nor, after the next line, the right dataset. The
  // loaded file must bring back what the query needs.
  start();
  base->choose("Dataset:", "Fixes");
  base->pick("File", {"Load search..."});
  name_file(".AverinDefaults", "Load");
  expect_footer("Invalid search!");
  name_file("saved", "Load");
  expect_footer("Search loaded");
  base->press("Search");
  expect_footer("2 documents matched query.");
  std::vector<std::string_view> queries;
  // The collected queries are views into this string, so it has to outlive them.
  const auto log = server.log();
  for (const auto line : platform::lines_of(log)) {
    if (line.starts_with("QUERY")) queries.push_back(platform::split(line, '|').at(4));
  }
  // Asks for exactly two logged queries with the same text, the built one and the loaded one.
  EXPECT_THAT(queries, ElementsAre(queries.at(0), queries.at(0)));
}

TEST_F(SearchGui, AppliedPropertiesSurviveARestart) {
  start("Averin.maxdocs: 9000\n");
  base->press("Properties...");
  auto properties = popup("props");
  properties.choose("Query mode:", "Extended");
  properties.choose("Category:", "Other");
  properties.fill("Printer:", "forgotten");
  properties.press("Reset");
  EXPECT_EQ(properties.settle().field("Printer:"), "lp");
  // "Reset" went back to the values in force, while "Defaults" goes to the built-in ones. That is
  // why Apply saves 500 for maxdocs, not 9000, and no collection stays chosen.
  properties.press("Defaults");
  properties.fill("Printer:", "laser");
  properties.press("Apply");
  expect_footer(properties, "Properties set.");
  EXPECT_TRUE(base->settle().find(Role::text_field, "for:", 2));
  EXPECT_THAT(base->chosen(collections), ElementsAre());
  EXPECT_THAT(user.read(".AverinDefaults"), StartsWith("Averin.maxdocs: 500\n"));

  // Not start(), which would write the defaults file anew and lose what Apply saved.
  launch();
  base = desktop.window(gui_title);
  EXPECT_TRUE(base->find(Role::text_field, "for:", 2));
  base->press("Properties...");
  properties = popup("props");
  properties.choose("Category:", "Other");
  EXPECT_EQ(properties.field("Printer:"), "laser");
}

TEST_F(SearchGui, ResultsAreSavedPrintedAndMailedOrTheFailureIsTold) {
  // The program finds lp through PATH, where the user's "bin" comes first, but sendmail has to be
  // replaced at its fixed path.
  const FixedCommand sendmail("/usr/lib/sendmail", user.path("sendmail"));
  const auto recorder = "{ echo \"$@\"; cat; } >" + user.path("recorded");
  const std::string text = "1001          bugs      fault y\n";
  start("Averin.printer: laser two\n");
  search("1001", 1);

  // Old content makes the program ask before it overwrites, and shows in the comparison below if
  // it is not replaced.
  user.write("list", "old");
  base->pick("File", {"Save results to file..."});
  name_file("/dev/full", "Save");
  dismiss_notice("Overwrite");
  expect_footer("Couldn't open /dev/full");
  name_file(user.path("list"), "Save");
  EXPECT_THAT(dismiss_notice("Overwrite"), StartsWith(user.path("list") + "\nexists!"));
  expect_footer("Results saved to " + user.path("list"));
  EXPECT_EQ(user.read("list"), text);

  user.write_script("bin/lp", "exit 1");
  base->pick("File", {"Print results"});
  expect_footer("Couldn't start print job!");
  user.write_script("bin/lp", recorder);
  base->pick("File", {"Print results"});
  expect_footer("Results printed!");
  EXPECT_EQ(user.read("recorded"), "-s -dlaser two\n" + text);

  base->pick("File", {"Email results..."});
  const auto mail = desktop.window("Vantle Reference Finder (email)");
  mail.press("Deliver");
  expect_footer(mail, "No destination specified!");
  mail.fill("To:", "bob");
  mail.press("Deliver");
  // No sendmail script exists yet, so delivery fails. The window stays open with its address, and
  // the same mail is sent again below.
  expect_footer(mail, "Couldn't send email, wait and try again!");
  user.write_script("sendmail", recorder);
  mail.press("Deliver");
  ASSERT_TRUE(eventually([&] { return !mail.is_shown(); }));
  EXPECT_EQ(user.read("recorded"), "-t -oi\nTo: bob\nSubject: Averin Email\n\n\n" + text);
}

TEST_F(SearchGui, HasHelpForItselfAndItsItems) {
  start("Averin.querymode: 1\n");
  const auto info = server.home.read("lib/search.info");
  for (const auto& element : base->settle().outline()) {
    if (element.help_key.empty()) continue;
    // Keeps what follows the colon. Without a colon, find() gives npos, and adding 1 wraps to 0,
    // so the whole key is kept.
    const auto name = element.help_key.substr(element.help_key.find(':') + 1);
    EXPECT_THAT(info, testing::ContainsRegex("[: ]" + name + "[ \n]"));
  }
  base->press("Help...");
  EXPECT_THAT(popup("help").text(), HasSubstr("QUERIES"));
}

}  // namespace
}  // namespace test
