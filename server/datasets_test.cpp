/*
 * Writes small map and literal files into a scratch directory and checks what the loader, the
 * reload and the start-up report make of them. Settings point at that directory, and one list of
 * allowed collections lives through a whole test. Successive loads therefore show whether the list
 * was rebuilt, cut short or left alone. One test also runs the indexer's own map reader on the
 * same text, to hold the two to the same verdict.
 */
#include "server/datasets.h"

#include <gmock/gmock.h>

#include "platform/collection_map.h"
#include "tests/support/scratch.h"

namespace server {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class Datasets : public testing::Test {
 protected:
  // Returns the record alone; the change to `allowed` is a side effect that the tests check
  // separately.
  okv::okv_dataset load(const std::string& map) {
    home.write("text/fullmapfile", map);
    return load_dataset(settings, allowed);
  }

  test::ScratchDirectory home;
  // Members are initialised in the order they are declared, so `home` has to stay above this line.
  Settings settings{.kvhome = home.path()};
  // The starting name appears in no map here, so finding it later proves that the list was not
  // touched.
  AllowedCollections allowed{"earlier"};
};

TEST_F(Datasets, NeighbouringLinesMakeOneDataset) {
  // The long comment, the blank line and the missing newline at the end must not disturb the
  // reading. The four entries are named A, A, B, A and so make three datasets.
  const auto record =
      load("#" + std::string(300, 'x') +
           "\n\nA:x:c1:document id:110:^Pattern:\nA:x:c1:m:2\nB:y:c2:l:3\nA:z:c1:l:4");
  ASSERT_EQ(record.datasets.size(), 3);
  EXPECT_EQ(record.datasets[0].entries.at(1).zone, 2);
  EXPECT_EQ(record.datasets[2].name, "A");
  EXPECT_THAT(allowed, ElementsAre("c1", "c2", "c1"));

  // A map of comments alone has no entry and no fault, so it loads with status 1 and no datasets,
  // and still empties the list.
  EXPECT_EQ(load("# nothing\n").status, 1);
  EXPECT_THAT(allowed, IsEmpty());
}

TEST_F(Datasets, AFaultyMapGivesNoDatasets) {
  // No map has been written yet, so both calls fail before they reach the list.
  EXPECT_EQ(load_dataset(settings, allowed).status, 0);
  EXPECT_FALSE(reload_cnames(settings, allowed));
  EXPECT_THAT(allowed, ElementsAre("earlier"));

  for (const std::string line : {"A:y:c2:l", "A:y:c2:l:", "A:y:c2:l:z", "A::c2:l:2"}) {
    const auto record = load("A:x:c1:document id:110:\n" + line + "\nA:z:c3:l:3\n");
    EXPECT_EQ(record.status, 0) << line;
    EXPECT_THAT(record.datasets, IsEmpty());
    EXPECT_THAT(allowed, ElementsAre("c1"));
  }
}

TEST_F(Datasets, TheServerNamesTheMapsBadLinesAsItStarts) {
  const std::string map = home.path("text/fullmapfile");
  home.write("text/fullmapfile",
             "# c\nA:x:c1:document id:110:^Id\nA:x:c1:m:abc:\nA:x:c1:n:2:^([a-z\n");
  const std::string none = map + " gives no dataset to serve";
  // The zone "abc" is an invalid line to the server too, which then serves nothing.
  EXPECT_THAT(report_map_faults(settings),
              ElementsAre(map + ":3: the zone number \"abc\" is not 0 or a number from 2 to 64010",
                          map + ":4: the pattern \"^([a-z\" is malformed", none));
  // A malformed pattern is enough by itself to stop the whole map from being served.
  home.write("text/fullmapfile", "A:x:c1:document id:110:^Id\nA:x:c1:n:2:^([a-z\n");
  EXPECT_THAT(report_map_faults(settings),
              ElementsAre(map + ":2: the pattern \"^([a-z\" is malformed", none));
  // A repeated line brings a warning, not a fault, so the dataset is still served and the closing
  // sentence is absent.
  home.write("text/fullmapfile", "A:x:c1:document id:110:^Id\nA:x:c1:document id:110:^Id\n");
  EXPECT_THAT(report_map_faults(settings), ElementsAre(map + ":2: warning: it repeats line 1"));
  home.write("text/fullmapfile", "A:x:c1:document id:110:^Id\nA:x:c1:date:31:\n");
  EXPECT_THAT(report_map_faults(settings), IsEmpty());

  // The length 6 is given because the text holds a zero byte, at which a plain literal would end.
  // Contains is used since a text may also bring sentences about its lines.
  for (const std::string& text :
       {std::string(), std::string("# only\n"), std::string("\x01\x02\xFF\0\x7F\n", 6)}) {
    home.write("text/fullmapfile", text);
    EXPECT_THAT(report_map_faults(settings), testing::Contains(none)) << text;
  }
  // The first sentence concerns the whole file and so carries no line number; the two faults
  // follow in line order, and the missing dataset comes last.
  home.write("text/fullmapfile", "\xFE\xFF garbage\n\x80:\x81\n");
  EXPECT_THAT(
      report_map_faults(settings),
      ElementsAre(map + ": warning: no line has the field label \"document id\" and the "
                        "zone number 110, which every map has, so each line is read as full "
                        "name:collection:field label:zone number:pattern, without a dataset",
                  testing::HasSubstr(":1: fields are missing"),
                  testing::HasSubstr(":2: fields are missing"), none));
}

TEST_F(Datasets, ReloadingReadsTheLinesAsLoadingDoes) {
  home.write("text/fullmapfile", "A:x:c1:\nA:y:c2\n");
  EXPECT_FALSE(reload_cnames(settings, allowed));
  EXPECT_THAT(allowed, IsEmpty());
  home.write("text/fullmapfile", "A:x:c1:document id:110:\nA:y:c2:l:2\nA:y:c3:l:2x\n");
  EXPECT_FALSE(reload_cnames(settings, allowed));
  EXPECT_THAT(allowed, ElementsAre("c1", "c2"));
  // Lines that end in a carriage return and a newline are read like the others.
  home.write("text/fullmapfile", "A:x:c1:document id:110:\r\nA:y:c2:l:2\r\n");
  EXPECT_TRUE(reload_cnames(settings, allowed));
  EXPECT_THAT(allowed, ElementsAre("c1", "c2"));
}

// The server offers no dataset while a line stands that the indexer leaves out, and offers a line
// that the indexer reads.
TEST_F(Datasets, TheServerReadsEachLineAsTheIndexerDoes) {
  const std::string good =
      "S:Notes:notes:document id:110:^Document ID:\r\nS:Notes:notes:date:31:\n";
  const auto record = load(good + "S:Notes:notes:synopsis:128:^Synopsis: (.*)$0\r\n" +
                           "S:Notes:notes:date:31:\r\nS:Bugs:bugs@node:keywords:130:^K\n");
  ASSERT_EQ(record.status, 1);
  ASSERT_EQ(record.datasets.size(), 1);
  const auto& entries = record.datasets[0].entries;
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0].label, "document id");
  EXPECT_EQ(entries[2].label, "synopsis");
  EXPECT_EQ(entries[2].zone, 128);
  EXPECT_EQ(entries[3].collection, "bugs@node");
  EXPECT_THAT(allowed, ElementsAre("notes", "bugs@node"));

  // The two lines with a zero byte are built with their full length of 23, or they would be cut at
  // that byte and test something else.
  for (const std::string& line : std::vector<std::string>{
           "S:Notes:notes:synopsis:128x:", "S:Notes:notes:synopsis: 128:", "S:Notes:notes:one:1:",
           "S:Notes:notes:id:110:^([a-z", std::string("S:Notes:notes:da\0te:31:", 23),
           std::string("S:Notes:notes:date:31:\0", 23),
           "S:Long:elevenchars:date:31:", "S:Notes:no tes:date:31:"}) {
    const auto map = platform::CollectionMap::read(good + line + "\n");
    // Exactly one fault shows that the indexer's reader rejects the added line and nothing else;
    // the next check shows that the server then serves nothing.
    EXPECT_EQ(map.faults.size(), 1U) << line;
    EXPECT_EQ(load(good + line + "\n").status, 0) << line;
    EXPECT_THAT(allowed, ElementsAre("notes")) << line;
  }
  // Read without datasets, as the indexer reads it, the map offers the server nothing.
  EXPECT_EQ(load("Notes:notes:document id:110:^Document ID:\nNotes:notes:date:31:5\n").status, 0);
  // Without datasets the first entry itself counts as invalid, so no name is collected.
  EXPECT_THAT(allowed, IsEmpty());
}

TEST_F(Datasets, WhatARecordCannotHoldIsLeftOut) {
  std::string map;
  for (char name = 'A'; name <= 'I'; ++name) map += name + std::string(":x:c:document id:110:\n");
  EXPECT_EQ(load(map).datasets.size(), 8);

  // Two terms and 200 blank lines make 202 terms, which are cut to 144.
  home.write("text/literal", "a+\n#b\n" + std::string(200, '\n'));
  const auto terms = load_literals(settings).terms;
  ASSERT_EQ(terms.size(), 144);
  EXPECT_THAT(std::vector(terms.begin(), terms.begin() + 3), ElementsAre("a+", "#b", ""));
}

}  // namespace
}  // namespace server
