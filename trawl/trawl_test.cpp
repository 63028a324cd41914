/*
 * Runs the built program over small collections and compares exit status, output and messages, and
 * checks the result line directly from made-up records. Several cases write damage into a sound
 * dictionary, catalog or other index file and then search it. The rule behind them is that a
 * damaged index may give an error or the full answer, but not a quiet partial one. Most tests use
 * the fixture's trawl(), which runs the program as a separate process.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <random>

#include "engine/store/dictionary/reader.h"
#include "trawl/result_line.h"
#include "trawl/trawl_fixture.h"

namespace trawl {
namespace {

using test::markup;
using ::testing::ElementsAre;
using Trawl = TrawlTest;
// Counted from 0, after the file time.
constexpr std::size_t weight_column = 5;

TEST(ResultLine, TakesItsFieldsFromTheRecord) {
  const std::string long_title(300, 't');
  // The expected flags are sums: 2 + 128 = 130 for the two types, 32 + 4 = 36 for a description
  // and an unknown type, 64 for the product. The long title of 300 letters loses 45 and keeps 255.
  // The first record has no path, so its title appears twice, with BEL and newline turned into
  // blanks. The last has no link and gives no line.
  const struct {
    std::vector<orvex::ZRCFLD> fields;
    bool is_product;
    std::string line;
  } cases[] = {{{{110, "a\ab\n"}, {66, "about"}, {140, "PostScript"}, {140, "Picture"}},
                false,
                "c|a b |a b |about|0|7|130\n"},
               {{{65, "b"}, {100, "a"}, {110, long_title}, {138, ""}, {140, "x"}},
                false,
                "c|" + long_title.substr(45) + "|a||0|7|36\n"},
               {{{65, "link"}, {100, "a"}, {110, "t"}}, true, "c|link|link||0|7|64\n"},
               {{{110, "t"}}, true, ""}};
  for (const auto& [fields, is_product, line] : cases) {
    std::string out;
    // The record has no header, so the file time is printed as 0.
    print_catalog_entry({.fields = fields}, {"c", is_product}, 7, out);
    // Puts a visible sign in place of BEL, to keep the expected lines readable.
    std::ranges::replace(out, '\a', '|');
    EXPECT_EQ(out, line);
  }
}

TEST_F(Trawl, PrintsTheBestHitsAndBrowses) {
  close(collection_of("a", {"boot", "boot boot", "disk", "disk", "disk"}));
  close(collection_of("b", {"boot"}));
  // Three documents hold the word, so the limit of 2 cuts one off. The unknown collection between
  // the others is dropped with a message and doesn't change the status.
  const Outcome ranked = trawl("a\nnone\nb\n", markup("`2:4$v boot"), 2);
  EXPECT_EQ(ranked.status, 0);
  EXPECT_THAT(ranked.column(weight_column), ElementsAre("1000", "500"));
  EXPECT_EQ(ranked.errors, "collection config file (none) not found\nremoving none from query\n");
  // The six documents have positions 0 to 5, so starting at 4 leaves the last one of a and the
  // single one of b.
  EXPECT_THAT(trawl("a\nb\n", "browse 4\n").column(0), ElementsAre("a", "b"));

  // Reading stops at "other", so a becomes a product collection and b does not.
  scratch.write("text/quillon.cfg", "# a\nother\n# b\n");
  EXPECT_THAT(trawl("a\nb\n", "boot").column(0), ElementsAre("b")) << "a's records have no links";
}

TEST_F(Trawl, ShowsWhyACollectionWasNotFound) {
  close(collection_of("a", {"boot"}));
  // Both control characters must appear as visible text, and with no collection left the run ends.
  EXPECT_EQ(trawl("a\r\n\x01\n", "boot").errors,
            "collection config file (a\\r) not found\nremoving a\\r from query\n"
            "collection config file (\\x01) not found\nremoving \\x01 from query\n"
            "No valid collections!\n");

  // The home is searched first, so a home that the user may not enter hides every collection.
  const std::string closed = scratch.make_directory("closed");
  // Permissions don't hold back the superuser, so the program has to run as another user for this
  // to have an effect.
  std::filesystem::permissions(closed, std::filesystem::perms::none);
  scratch.write("names", "a\n");
  scratch.write("query", "boot");
  const auto user = test::hand_to_another_user(scratch.path());
  // Without a way to change the user the refusal can't be brought about, so the rest is skipped.
  if (user.prefix.empty()) GTEST_SKIP() << user.unavailable;
  std::vector<std::string> arguments = user.prefix;
  arguments.insert(arguments.end(),
                   {test::built("bin/trawl"), scratch.path("names"), scratch.path("query"), "1"});
  const auto errors = platform::create_afresh(scratch.path("errors"));
  const auto result =
      platform::run_command({.arguments = arguments,
                             .error = errors.get(),
                             .directory = scratch.path(),
                             .environment = {"HOME=" + closed, "ORVPATH=" + scratch.path("orvex")}},
                            std::nullopt, platform::Output::captured);
  // The collection does exist on ORVPATH, yet the refusal at the home directory ends the search
  // for it.
  EXPECT_EQ(result.exit_code(), 1);
  EXPECT_EQ(scratch.read("errors"), "collection config file (a) not found: access to " + closed +
                                        "/orvex/a.cfg was denied\nremoving a from query\n"
                                        "No valid collections!\n");
}

TEST_F(Trawl, TellsItsOutcomesApart) {
  close(collection_of("a", {"boot"}));
  close(collection_of("fresh", {"boot"}));
  // An empty reference file makes the collection open normally but count as not indexed.
  scratch.write("orvex/fresh.ref", "");
  std::string seventeen;
  // One collection named seventeen times opens each time, so the failure comes from starting the
  // search.
  for (int i = 0; i < 17; ++i) seventeen += "a\n";
  // Status 0 covers a search without hits, browsing past the end and a faulty query, and the
  // message alone sets the last apart. Status 1 is shared too: with no collection there is a
  // message, with one unindexed collection its name is on the output.
  const struct {
    std::string names;
    const char* query;
    Outcome expected;
  } cases[] = {{"a", "boot zzz", {0, "", ""}},
               {"a", "browse 20", {0, "", ""}},
               {"a", "`r9;`}", {0, "", "search not completed: status 46, sub-code 54\n"}},
               {"", "boot", {1, "", "No valid collections!\n"}},
               {"a\nfresh\n", "boot", {1, "fresh \n", ""}},
               {seventeen, "boot", {8, "", "zrshstrt: zrerrno 8\n"}}};
  for (const auto& [names, query, expected] : cases) {
    const Outcome outcome = trawl(names, markup(query));
    EXPECT_EQ(std::tie(outcome.status, outcome.output, outcome.errors),
              std::tie(expected.status, expected.output, expected.errors));
  }
  // Without arguments the usage status must come back.
  EXPECT_EQ(platform::run_command({{test::built("bin/trawl")}}).exit_code(), 2);
}

// As when an index job removes documents after the search has read the old index.
TEST_F(Trawl, LeavesOutHitsWhoseRecordsAreGone) {
  // Record 2 belongs to the first text, so 3 and 4, deleted below, belong to the second and third.
  close(collection_of("a", {"boot", "boot boot", "boot boot boot", "disk"}));
  const auto collection = open("a");
  auto cursor = writer(collection);
  ASSERT_TRUE(cursor);
  // Deletes from the catalog alone. The postings still name both records, so the search goes on
  // finding them.
  for (const orvex::RecordId gone : {3, 4}) ASSERT_EQ(orvex::zrcdel(api, *cursor, gone), 0);
  ASSERT_EQ(orvex::zrchcl(api, std::move(cursor)), 0);
  close(collection);
  // A vanished hit doesn't count towards the limit, so a limit of 1 still gives d1. A limit of 0
  // gives no line and is no error.
  const struct {
    int most;
    std::vector<std::string> titles;
  } cases[] = {{1000, {"d1"}}, {1, {"d1"}}, {0, {}}};
  for (const auto& [most, titles] : cases) {
    const Outcome outcome = trawl("a", "boot", most);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.column(1), titles) << most;
  }
}

// No posting names a directory, so a hit on one is damage in the index, which a rebuild mends.
TEST_F(Trawl, AHitOnADirectorysRecordIsDamageInTheIndex) {
  close(collection_of("a", {"boot", "boot boot", "disk"}));
  const auto collection = open("a");
  auto cursor = writer(collection);
  ASSERT_TRUE(cursor);
  // Overwrites the record of the first text, which the postings for "boot" still name.
  orvex::ZRCREC directory{.id = 2,
                          .status = orvex::RecordStatus::container | orvex::RecordStatus::indexed,
                          .header = orvex::ZRCHDR{.name = "top"}};
  ASSERT_EQ(orvex::zrchwr(api, *cursor, directory), 0);
  ASSERT_EQ(orvex::zrchcl(api, std::move(cursor)), 0);
  close(collection);
  const Outcome outcome = trawl("a", "boot");
  // The number of the engine's index_damaged error.
  EXPECT_EQ(outcome.status, 52);
  // The damaged record is the first hit, so no line has been gathered before it.
  EXPECT_EQ(outcome.output, "");
  EXPECT_THAT(outcome.errors, testing::HasSubstr("index of a is damaged")) << outcome.errors;
  // Damage to one record must not spoil a search that doesn't touch it.
  EXPECT_EQ(trawl("a", "disk").column(0).size(), 1u) << "hits of sound records";
}

// A search that finds nothing must mean that there is nothing to find.
TEST_F(Trawl, ADamagedDictionaryGivesEveryHitOrAnError) {
  // Every text holds "boot", so the right answer is always 200 hits. The twenty other words of
  // each text are its own, 4000 in all, which makes the dictionary large.
  constexpr int document_count = 200;
  std::vector<std::string> texts;
  for (int i = 0; i < document_count; ++i) {
    std::string text = "boot";
    for (int word = 0; word < 20; ++word) text += " w" + std::to_string(i * 20 + word);
    texts.push_back(text);
  }
  close(collection_of("a", texts));
  const std::string sound = scratch.read("orvex/a.dct");
  ASSERT_GT(sound.size(), 8 * 4096u) << "several ranges of blocks";

  std::vector<std::pair<std::string, std::string>> damages;
  for (std::size_t tenth = 0; tenth < 10; ++tenth) {
    // Cuts at each tenth of the file, from an empty file up to nine tenths. The 3 bytes added to
    // every second cut vary where it falls.
    const std::size_t length = sound.size() * tenth / 10 + (tenth % 2 ? 3 : 0);
    damages.emplace_back("cut at " + std::to_string(length), sound.substr(0, length));
  }
  for (std::size_t byte = 0; byte < 8; ++byte) {
    const auto old = static_cast<std::uint8_t>(sound[byte]);
    // The sums are ints that the loop variable brings back to a byte, so 255 + 1 becomes 0.
    for (const std::uint8_t value : {old + 1, old - 1, old ^ 0x80, 0x00, 0xFF}) {
      // The byte may already have this value, and then there would be no damage to try.
      if (value == old) continue;
      std::string damaged = sound;
      damaged[byte] = static_cast<char>(value);
      damages.emplace_back("byte " + std::to_string(byte) + " = " + std::to_string(value), damaged);
    }
  }
  for (const auto& [damage, contents] : damages) {
    scratch.write("orvex/a.dct", contents);
    const Outcome outcome = trawl("a", "boot");
    if (outcome.status == 0) {
      // Success is accepted with the full count and nothing less.
      EXPECT_EQ(outcome.column(1).size(), std::size_t{document_count}) << damage;
    } else {
      EXPECT_NE(outcome.errors, "") << damage;
    }
  }
}

// Each of these damages once made a search of a word that is there find nothing and end well.
TEST_F(Trawl, DamageAmongTheTermsOrInTheTablesEndsTheSearchWithAnError) {
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    // Counts in base 26, so each text has its own word and the words rise in order: 0 gives "aaa",
    // 27 gives "abb", 299 gives "aln".
    const std::string letters = {char('a' + i / 676), char('a' + i / 26 % 26), char('a' + i % 26)};
    texts.push_back("zebrafish uq" + letters + " alpha" + std::to_string(i % 17));
  }
  close(collection_of("a", texts));
  const std::string sound = scratch.read("orvex/a.dct");
  // The offset of each word's entry in the text zone, by which the damages below find their bytes.
  // Words stand there in capitals.
  std::map<std::string, std::size_t> starts;
  // Where a block begins among the words that truncation finds, the word is stored whole.
  std::size_t block_among_words = 0;
  std::size_t first_term = 0;
  {
    // The reader lives in a block of its own, so it is gone before the file is overwritten.
    const auto reader =
        orvex::zrdcthrd(api, scratch.path("orvex/a.dct"), orvex::DictionaryPart::index);
    ASSERT_TRUE(reader);
    first_term = static_cast<std::size_t>(reader->offset());
    orvex::ZRDCTENT entry;
    orvex::NextEntry next = orvex::NextEntry::term;
    // The offset is taken before each read, because afterwards the reader already stands at the
    // next entry.
    for (auto at = reader->offset(); (next = reader->zrdctget(entry)) > orvex::NextEntry::end;
         at = reader->offset()) {
      if (entry.zone != orvex::zones::text) continue;
      starts[entry.word] = static_cast<std::size_t>(at);
      // Wants a block that begins after UQAAA has been seen, so that the damage falls in the
      // middle of the words that "uq" with truncation finds. The first such block is kept.
      if (next == orvex::NextEntry::absolute_term && entry.word.starts_with("UQ") &&
          starts.contains("UQAAA") && !block_among_words) {
        block_among_words = static_cast<std::size_t>(at);
      }
    }
  }
  // Zero means that no such block was found, and the damage would land in the file's header.
  ASSERT_NE(block_among_words, 0u);
  // An entry is the shared count and the suffix length, then the suffix: a zone and a word when it
  // is stored whole.
  const auto last_byte = [&](const std::string& word) {
    // The length is the entry's second byte and the suffix starts at the third. For an entry at
    // 100 with a suffix of 1 byte, this gives 100 + 1 + 1 = 102.
    return starts.at(word) + 1 + static_cast<std::uint8_t>(sound[starts.at(word) + 1]);
  };
  // The class of each byte follows the header and the time of the stop file, then the classes of
  // the control bytes and the case folding.
  constexpr std::size_t classes = 12;
  // Each table has one byte for each of the 256 byte values, so this one starts at 268 and the
  // folding at 524.
  constexpr std::size_t control_classes = classes + 256;
  constexpr std::size_t folding = control_classes + 256;
  // Offsets follow the entry's layout. In an entry stored whole, the zone is at 2 and the word
  // starts at 3, so block_among_words + 4 is the Q of "UQ": changing it takes the word out of the
  // truncation. Swapping the last letters of UQAAB and UQAAC puts the two out of order.
  const struct {
    const char* damage;
    std::vector<std::pair<std::size_t, char>> bytes;
    std::string query;
  } cases[] = {
      {"two terms swapped", {{last_byte("UQAAB"), 'C'}, {last_byte("UQAAC"), 'B'}}, "uqaab"},
      {"a term that leaves the truncation, and those after it",
       {{block_among_words + 4, '\xD6'}},
       markup("uq`-w")},
      {"a term longer than any writer stores",
       {{starts.at("UQAAC"), '\x52'}, {starts.at("UQAAC") + 1, '\xDD'}},
       "uqaad"},
      {"a zone that no key holds", {{first_term + 2, '\x01'}}, "alpha0"},
      {"a class number beyond the defined ones", {{classes + 'e', '\xD6'}}, "zebrafish"},
      {"a control byte of another class", {{control_classes + '\t', '\x01'}}, "zebrafish"},
      {"a folding other than the built-in one", {{folding + 'e', '.'}}, "zebrafish"},
  };
  for (const auto& [damage, bytes, query] : cases) {
    // Starts from the sound contents each time, so the damages don't add up.
    std::string damaged = sound;
    for (const auto& [at, value] : bytes) damaged[at] = value;
    scratch.write("orvex/a.dct", damaged);
    const Outcome outcome = trawl("a", query);
    // The same status as for a damaged index found through the catalog.
    EXPECT_EQ(outcome.status, 52) << damage;
    EXPECT_EQ(outcome.output, "") << damage;
    EXPECT_NE(outcome.errors, "") << damage;
  }
  // With the sound file back, the same queries must succeed, which shows that the errors came from
  // the damage and not from the queries.
  scratch.write("orvex/a.dct", sound);
  EXPECT_THAT(trawl("a", "uqaab").column(0), ElementsAre("a"));
  EXPECT_EQ(trawl("a", markup("uq`-w")).column(0).size(), texts.size());
}

// The flags say how terms are stored: wrong ones would make every word look missing.
TEST_F(Trawl, EveryValueOfTheDictionaryFlagsGivesEveryHitOrAnError) {
  constexpr std::size_t flags_byte = 4;
  std::vector<std::string> texts;
  for (int i = 0; i < 30; ++i) texts.push_back("boot w" + std::to_string(i));
  close(collection_of("a", texts));
  const std::string sound = scratch.read("orvex/a.dct");
  // The values that must be refused at the end are this one with further bits set: 0x52 adds 0x40,
  // 0xD2 adds 0x40 and 0x80, 0x13 adds 0x01. If the writer's flags change, that list has to change
  // with them.
  ASSERT_EQ(sound[flags_byte], '\x12');
  std::vector<int> refused;
  for (int value = 0; value < 256; ++value) {
    // The mark of an update makes a search wait for the update to end, and is tried elsewhere.
    if (value & 0x20) continue;
    std::string damaged = sound;
    damaged[flags_byte] = static_cast<char>(value);
    scratch.write("orvex/a.dct", damaged);
    const Outcome outcome = trawl("a", "boot");
    if (outcome.status == 0) {
      EXPECT_EQ(outcome.column(1).size(), texts.size()) << value;
    } else {
      EXPECT_NE(outcome.errors, "") << value;
      // Collected because the loop accepts either outcome, while some values must be refused.
      refused.push_back(value);
    }
  }
  // A zone stored after the word, and a flag that no dictionary is written with, are damage.
  for (const int value : {0x52, 0x92, 0xD2, 0x13, 0x16, 0x1A})
    EXPECT_THAT(refused, testing::Contains(value));
}

TEST_F(Trawl, TakesNoPathsFromARemoteQuery) {
  close(collection_of("a", {"colour"}));
  // The collection holds "colour" alone, so a hit for "color" shows that the file named in the
  // query was read.
  const auto query = markup("`!v" + scratch.write("r.lem", ":or  our\n") + "`} color");
  EXPECT_THAT(trawl("a", query).column(0), ElementsAre("a"));
  // With this variable set the program confines the files a query may name, so the same query must
  // now find nothing.
  const test::ScopedVariable remote("REMOTE_HOST", "far");
  EXPECT_EQ(trawl("a", query).output, "");
}

TEST_F(Trawl, SurvivesAnyQueryAndAnyDamage) {
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back("boot disk w" + std::to_string(i) + " boot e-mail");
  close(collection_of("a", texts));
  // A fixed seed, so that a failing query or damage can be repeated.
  std::mt19937 random(5);
  // Any exit status will do, even an error, as long as the program ends by itself and no sanitizer
  // has reported anything among the messages.
  const auto ends_well = [this](const std::string& query) {
    const Outcome outcome = trawl("a", query);
    return outcome.status.has_value() && outcome.errors.find("Sanitizer") == std::string::npos &&
           outcome.errors.find("runtime error") == std::string::npos;
  };

  const auto pieces = orvex::split_at(
      "`t|`u|`x|`p|`y|`}|`+u|`1t|`z|`#z|`r|`\"r|`2:4$v|`3$v|`12v|`-w|`!w|`-~|`6:1v|`10:3v|`7:0v|`"
      "0s| |-|boot|disk|w|1",
      '|');
  for (int round = 0; round < 200; ++round) {
    std::string query;
    // Up to 19 pieces, with no care for whether they nest or close. About one in ten is a raw
    // random byte.
    for (auto n = random() % 20; n > 0; --n) {
      query +=
          random() % 10 == 0 ? std::string(1, random()) : markup(pieces[random() % pieces.size()]);
    }
    EXPECT_TRUE(ends_well(query)) << testing::PrintToString(query);
  }

  for (const char* file : {"orvex/a.dct", "orvex/a.ref", "orvex/a.cat", "orvex/a.cix"}) {
    const std::string whole = scratch.read(file);
    ASSERT_FALSE(whole.empty()) << file;
    // A bad catalog record is read once more after a second, so those rounds are few.
    for (int round = std::string_view(file).starts_with("orvex/a.c") ? 5 : 50; round > 0; --round) {
      // Every fifth round also cuts the file at a random length, which may be 0.
      std::string damaged = round % 5 == 0 ? whole.substr(0, random() % whole.size()) : whole;
      // Changes one byte and one more for each 200 bytes: a file of 4000 gets 21. The check for an
      // empty file keeps the remainder below from dividing by zero.
      for (std::size_t n = 0; n < 1 + damaged.size() / 200 && !damaged.empty(); ++n) {
        damaged[random() % damaged.size()] = static_cast<char>(random());
      }
      scratch.write(file, damaged);
      EXPECT_TRUE(ends_well(markup("`2:4$v `32:255s `u `p boot disk `} w`-w `y mail 3 `} `}")))
          << file << round;
    }
    // Restores the file, so that each of the four is damaged while the others are sound.
    scratch.write(file, whole);
  }
}

}  // namespace
}  // namespace trawl
