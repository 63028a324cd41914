/*
 * Checks how the text of a map turns into entries, faults and warnings, and what an administrator
 * then reads about them. Several tests append odd lines to one good sample, read the whole and
 * look at two results: the lists that `read` fills, and the sentences that `described_faults`
 * makes of them for a file called "map". Both carry line numbers, so the length of the sample is
 * part of what these tests expect.
 */
#include "platform/collection_map.h"

#include <gmock/gmock.h>

#include "platform/text.h"

namespace platform {
namespace {

using testing::ElementsAre;
using testing::Field;
using namespace std::string_literals;

constexpr std::string_view good_lines =
    "# dataset:full name:collection:label:zone:pattern\n"
    "Support:Notes:notes:document id:110:^Document ID:\n"
    "Support:Notes:notes:synopsis:128:^Synopsis: (.*)$0\n"
    "Support:Notes:notes:date:31:\n"
    "Support:Bugs:bugs:keywords:130:^K:a:b\n"
    "Support:Bugs:bugs:everything:0:\n";

TEST(CollectionMap, ReadsGoodLinesInBothForms) {
  const auto map = CollectionMap::read(good_lines);
  EXPECT_TRUE(map.has_datasets);
  EXPECT_THAT(map.faults, testing::IsEmpty());
  ASSERT_EQ(map.entries.size(), 5U);
  EXPECT_EQ(map.entries.back().zone, no_field_zone);
  const MapEntry& last = map.entries[3];
  EXPECT_EQ(last.line_number, 5U);
  EXPECT_EQ(last.dataset, "Support");
  EXPECT_EQ(last.collection, "bugs");
  EXPECT_EQ(last.zone, 130);
  EXPECT_EQ(last.pattern, "^K:a:b");

  // The second line ends after its zone number, without a colon, a pattern or a newline, and still
  // counts as complete with an empty pattern.
  const auto plain = CollectionMap::read("Notes:notes:document id:110:^Document ID:\nN:n:l:31");
  EXPECT_FALSE(plain.has_datasets);
  EXPECT_THAT(plain.faults, testing::IsEmpty());
  EXPECT_THAT(plain.entries,
              ElementsAre(Field(&MapEntry::collection, "notes"), Field(&MapEntry::pattern, "")));
}

TEST(CollectionMap, NamesEachBadLineAndKeepsTheGoodOnes) {
  // The long pattern shows that a quotation is cut: "(" and 76 letters remain, then "...". The
  // literal "3\0" is split from "1:" because "\01" would be read as a single octal escape; the
  // expected text is raw, so there the backslash and the zero are characters of the message.
  const struct {
    std::string line;
    std::string collection;
    std::string what;
  } cases[] = {
      {"Support:Notes:notes:title", "notes", "fields are missing"},
      {"Support:Notes:notes:title:", "notes", "fields are missing"},
      {"Support::notes:title:140:x", "notes", "fields are missing"},
      {"garbage", "", "fields are missing"},
      {"\x01\xFF\x7F:\x80", "", "fields are missing"},
      {"Support:Notes:notes:big:99999:^Big", "notes",
       "the zone number \"99999\" is not 0 or a number from 2 to 64010"},
      {"Support:Notes:notes:neg:-5:^Neg", "notes", "the zone number \"-5\""},
      {"Support:Notes:notes:abc:abc:^Abc", "notes", "the zone number \"abc\""},
      {"Support:Notes:notes:one:1:", "notes", "the zone number \"1\""},
      {"Support:Notes:notes:p:140:^([a-z", "notes", "the pattern \"^([a-z\" is malformed"},
      {"Support:Notes:notes:p:141:((($0", "notes", "the pattern \"((($0\" is malformed"},
      {"Support:Notes:notes:128x:128x:^Big", "notes", "the zone number \"128x\""},
      {"Support:Notes:notes:big: 128:^Big", "notes", "the zone number \" 128\""},
      {std::string("Support:Notes:notes:da\0te:31:", 30), "notes",
       "the field label holds a NUL byte"},
      {std::string("Support:No\0tes:notes:date:31:", 30), "notes",
       "the full name holds a NUL byte"},
      {"Support:Notes:notes:p:140:(" + std::string(5 << 20, 'x'), "notes",
       "the pattern \"(" + std::string(76, 'x') + "...\" is malformed"},
      {"Support:Notes:notes:clear:4\x1b[2J1:", "notes", R"(the zone number "4\x1b[2J1")"},
      {"Support:Notes:notes:nul:3\0"
       "1:"s,
       "notes", R"(the zone number "3\01")"},
      {"Support:Notes:notes:p:140:(\0"s, "notes", R"(the pattern "(\0" is malformed)"},
  };
  for (const auto& [line, collection, what] : cases) {
    const auto map = CollectionMap::read(std::string(good_lines) + line + "\n");
    // The five good entries survive next to the bad line.
    EXPECT_EQ(map.entries.size(), 5U) << line;
    ASSERT_EQ(map.faults.size(), 1U) << line;
    EXPECT_EQ(map.faults[0].line_number, 7U) << line;
    EXPECT_EQ(map.faults[0].collection, collection) << line;
    EXPECT_THAT(map.faults[0].what, testing::HasSubstr(what)) << line;
    EXPECT_TRUE(map.has_fault_for("notes")) << line;
    // A fault without a collection may concern any of them. After "garbage" even "bugs" has a
    // fault, while a bad line of "notes" leaves "bugs" alone.
    EXPECT_EQ(map.has_fault_for("bugs"), collection.empty()) << line;
    EXPECT_THAT(described_faults(map, "map"), ElementsAre(testing::StartsWith("map:7: " + what)))
        << line;
  }
}

TEST(CollectionMap, ALineEndsWithLfOrCrlf) {
  std::string crlf;
  for (const std::string_view line : lines_of(good_lines))
    crlf += std::string(without_newline(line)) + "\r\n";
  const auto map = CollectionMap::read(crlf +
                                       "\r\nSupport:Bugs:bugs:cr:140:a\rb\r\n"
                                       "Support:Bugs:bugs:last:141:^L\r");
  EXPECT_TRUE(map.has_datasets);
  EXPECT_THAT(map.faults, testing::IsEmpty());
  ASSERT_EQ(map.entries.size(), 7U);
  EXPECT_EQ(map.entries[1].pattern, "^Synopsis: (.*)$0");
  // An empty pattern stays empty: a CR left over from the line end would show up here.
  EXPECT_EQ(map.entries[2].pattern, "");
  // A CR in the middle of a line belongs to the pattern; the one at the very end of the text is
  // dropped, as the last check shows.
  EXPECT_EQ(map.entries[5].pattern, "a\rb");
  EXPECT_EQ(map.entries[5].line_number, 8U);
  EXPECT_EQ(map.entries[6].pattern, "^L");
}

TEST(CollectionMap, ACollectionIsNamedAsAnIndexJobNamesIt) {
  const std::string not_a_node =
      "does not name a collection on a server, as \"notes@node\" does: a node has only ASCII "
      "letters, digits, '-', '_' and '.'";
  const auto map = CollectionMap::read(std::string(good_lines) +
                                       "Support:Long:elevenchars:date:31:\n"
                                       "Support:Far:bugs@node:date:31:\n"
                                       "Support:Dot:no.tes:date:31:\n"
                                       "Support:Cr:no\rtes:date:31:\n"
                                       "Support:Far:bugs@:date:31:\n"
                                       "Support:Far:bugs@my node:date:31:\n"
                                       "Support:Far:bugs@\"x\":date:31:\n"
                                       "Support:Far:bugs@x/tcp7001:date:31:\n");
  EXPECT_EQ(map.entries.back().collection, "bugs@node");
  // The check of a node looks at its characters, not at its shape, so even a single dot passes.
  for (const std::string_view node :
       {"bugs@host-1.example.org", "bugs@10.0.0.7", "bugs@my_host", "bugs@."}) {
    const auto remote = CollectionMap::read(std::string(good_lines) +
                                            "Support:Far:" + std::string(node) + ":date:31:\n");
    EXPECT_THAT(remote.faults, testing::IsEmpty()) << node;
    EXPECT_EQ(remote.entries.back().collection, node);
  }
  EXPECT_THAT(
      described_faults(map, "map"),
      ElementsAre("map:7: \"elevenchars\" is not the name of a collection: a name has at "
                  "most 10 characters",
                  "map:9: \"no.tes\" is not the name of a collection: a name has no dot",
                  "map:10: \"no\\rtes\" is not the name of a collection: a name has only "
                  "ASCII letters, digits and signs",
                  "map:11: \"bugs@\" does not name a collection on a server, as "
                  "\"notes@node\" does: a node has at least one character",
                  "map:12: \"bugs@my node\" " + not_a_node, "map:13: \"bugs@\"x\"\" " + not_a_node,
                  "map:14: \"bugs@x/tcp7001\" " + not_a_node));
  EXPECT_TRUE(map.has_fault_for("elevenchars"));
  // Each of these faults names its own collection, so none of them touches "notes".
  EXPECT_FALSE(map.has_fault_for("notes"));
}

TEST(CollectionMap, ARepeatedLineIsOnlyAWarning) {
  const auto map = CollectionMap::read(std::string(good_lines) +
                                       "Support:Notes:notes:synopsis:128:^Synopsis: (.*)$0\r\n"
                                       "Support:Notes:notes:title:x:\n"
                                       "Support:Notes:notes:date:31:\n");
  // Repeats are left out of the entries, so the count is still that of the sample.
  EXPECT_EQ(map.entries.size(), 5U);
  EXPECT_EQ(map.faults.size(), 1U);
  EXPECT_THAT(described_faults(map, "map"),
              ElementsAre("map:7: warning: it repeats line 3",
                          "map:8: the zone number \"x\" is not 0 or a number from 2 to 64010",
                          "map:9: warning: it repeats line 4"));
  // A warning by itself is not a fault of the collection.
  EXPECT_FALSE(CollectionMap::read(std::string(good_lines) + "Support:Notes:notes:date:31:\n")
                   .has_fault_for("notes"));
}

TEST(CollectionMap, NamesOnlyTheFirstFewOfManyBadLines) {
  std::string garbage;
  for (int line = 0; line < 1000; ++line)
    garbage += "garbage\x01\xFF " + std::to_string(line) + '\n';
  const auto map = CollectionMap::read(garbage);
  EXPECT_EQ(map.faults.size(), 1000U);
  const auto described = described_faults(map, "map");
  // One warning about the form, then the 20 faults described in full, then one line that counts
  // the remaining 1000 - 20 = 980.
  ASSERT_EQ(described.size(), most_described_faults + 2);
  EXPECT_THAT(described.front(), testing::StartsWith("map: warning: no line has the field label"));
  EXPECT_EQ(described[1],
            "map:1: fields are missing: a line has a full name, a collection, a "
            "field label and a zone number, none of them empty, separated by "
            "':'");
  EXPECT_EQ(described.back(), "map: 980 more lines cannot be used");
}

TEST(CollectionMap, SaysOnceWhyItReadsLinesWithoutADataset) {
  const std::string without_form =
      "map: warning: no line has the field label \"document id\" and the zone number 110, which "
      "every map has, so each line is read as full name:collection:field label:zone "
      "number:pattern, without a dataset";
  const auto forgotten = CollectionMap::read("Support:Notes:notes:date:31:\nSupport:Bugs");
  EXPECT_FALSE(forgotten.has_datasets);
  EXPECT_FALSE(forgotten.form_is_told);
  EXPECT_THAT(
      described_faults(forgotten, "map"),
      ElementsAre(without_form,
                  "map:1: the zone number \"date\" is not 0 or a number from 2 to 64010",
                  "map:2: fields are missing: a line has a full name, a collection, a field "
                  "label and a zone number, none of them empty, separated by ':'"));
  // The blank after 110 keeps the line from telling the form, so "document id" lands where the
  // zone number is expected.
  const auto misspelt = CollectionMap::read("Support:Notes:notes:document id:110 :^Document ID:\n");
  EXPECT_THAT(
      described_faults(misspelt, "map"),
      ElementsAre(without_form, testing::StartsWith("map:1: the zone number \"document id\"")));
  // A line that is good without a dataset still brings the warning, as nothing confirms the form.
  EXPECT_THAT(described_faults(CollectionMap::read("Notes:notes:date:31:\n"), "map"),
              ElementsAre(without_form));

  // Silent cases: zone 110 tells the form without a dataset, and a map of comments or an empty one
  // has no line to misread.
  for (const std::string_view told :
       {"Notes:notes:document id:110:^Document ID:\n", "# none\n", ""})
    EXPECT_THAT(described_faults(CollectionMap::read(told), "map"), testing::IsEmpty()) << told;
}

}  // namespace
}  // namespace platform
