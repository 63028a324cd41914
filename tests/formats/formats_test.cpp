// Documents of every format are indexed by averin-admin and found by trawl.
#include <gmock/gmock.h>

#include <algorithm>

#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/engine/sample_documents.h"
#include "tests/support/hex.h"
#include "tests/support/scratch.h"

namespace {

using test::container_member;
using test::WordDocument;
using test::wordperfect_document;
using testing::ElementsAre;
using testing::IsEmpty;

const auto hex = test::bytes_from_hex;

// A test writes documents into the current collection, indexes them with a filter string, and then
// asks trawl which titles hold a word. Both programs run in the scratch directory's orvex and find
// their files through the two environment variables.
class Formats : public testing::Test {
 protected:
  Formats() { home.make_directory("orvex"); }

  void add(const std::string& name, std::string_view contents) {
    home.write("data/" + collection + "/" + name, contents);
  }

  std::string index(const std::string& filters) {
    const auto result =
        run({test::built("bin/averin-admin"), "index", "--filter", filters, collection});
    EXPECT_EQ(result.exit_code(), 0) << filters;
    return result.output;
  }

  /// The titles of the documents that have the word, in their text or in the given zone.
  std::vector<std::string> titles(const std::string& word, const std::string& zone = "32") {
    // For walrus in the default zone the query is "\33[t \33[32s walrus \33[}".
    const std::string query = "\33[t \33[" + zone + "s " + word + " \33[}";
    const auto result = run({test::built("bin/trawl"), home.write("names", collection + "\n"),
                             home.write("query", query), "10"});
    EXPECT_EQ(result.exit_code(), 0) << collection;
    std::vector<std::string> found;
    for (const auto line : platform::lines_of(result.output)) {
      // The title is the second of the fields that \a separates in a result line.
      found.emplace_back(platform::split(line, '\a').at(1));
    }
    // Sorting frees the expectations from the order of the hits. Duplicates stay, so two hits with
    // one title count as two.
    std::ranges::sort(found);
    return found;
  }

  platform::CommandResult run(std::vector<std::string> arguments) const {
    return platform::run_command(
        {.arguments = std::move(arguments), .directory = home.path("orvex")}, "",
        platform::Output::captured);
  }

  // add, index and titles all work on this collection, so a test moves to a fresh one by assigning
  // a new name.
  std::string collection = "docs";
  test::ScratchDirectory home;
  // This must stay below home, whose path it reads while the members are initialised in order.
  test::ScopedVariable home_variable{"AVERINHOME", home.path()};
  test::ScopedVariable engine_files{"ORVPATH", test::built("orvex")};
};

TEST_F(Formats, AWordIsFoundOnlyOnceItsFilterHasDecodedIt) {
  const std::string dos_header =
      hex("31BE") + std::string(12, '\0') + test::little_endian(136, 114);
  // Several documents hold the word only in pieces: "wal-\n  rus" yields walrus once the hyphen,
  // line break and spaces are gone. Others place hidden text between the pieces, which must be
  // dropped for the word to join up, and must not be indexed itself.
  const std::pair<const char*, std::string> cases[] = {
      {"t", "\\167alrus"},
      {"r", "int walrus; /* comment */"},
      {"h", "wal-\n  rus"},
      {"ckv", "a walrus\n"},
      {"ntim", hex("A6 81 93 99 A4 A2 25")},
      {"dcd", hex("CFCF0000 06 5C 2D 0C FC")},
      {"ps", "(hidden) def\n%%EndProlog\n(wal\\\nrus) show"},
      {"zs", hex("00 01 'walrux' 08 's' 00")},
      {"wp", hex("'wal' DC 'hidden' DC 'rus'")},
      {"wp", wordperfect_document("wal" + test::wordperfect_group(0xD1, 0, " hidden ") + "rus")},
      {"ww", WordDocument{{{"wal"}, {" hidden ", "", "\x80"}, {"rus\r\n"}}}.bytes()},
      {"ww", dos_header + "wal\x1Frus hidden"},
  };
  int number = 0;
  for (const auto& [filters, document] : cases) {
    // A collection for each case, c1, c2 and so on, keeps one case's document from answering for
    // another's.
    collection = "c" + std::to_string(++number);
    add("doc", document);
    index(filters);
    EXPECT_THAT(titles("walrus"), ElementsAre("doc")) << collection << ' ' << filters;
    EXPECT_THAT(titles("hidden"), IsEmpty()) << collection << ' ' << filters;
  }
}

TEST_F(Formats, ContainerMembersAreDocumentsOfTheirOwn) {
  add("box",
      container_member("first", "walrus shared") + container_member("second", "narwhal shared"));
  index("l/x!t:l/r/@");
  // The hit is titled with the member's name and not with box, the file that holds it.
  EXPECT_THAT(titles("narwhal"), ElementsAre("second"));
  EXPECT_THAT(titles("shared"), ElementsAre("first", "second"));
}

TEST_F(Formats, HtmlSectionsAreDocumentsOfTheirOwn) {
  add("guide.html", "<title>Guide</title><h1>Seals</h1> walrus <h2>Whales</h2> narwhal");
  index("chtml!t/@");
  // A hit in a section carries the title of the page, not the section's own heading.
  EXPECT_THAT(titles("narwhal"), ElementsAre("Guide", "Guide"));
  EXPECT_THAT(titles("whales", "111"), ElementsAre("Guide"));
}

TEST_F(Formats, SummaryFieldsAreCaptured) {
  add("memo",
      WordDocument{{{"walrus\r\n"}}, {"", "", "Arctic life", "", "", "", "Nansen"}}.bytes());
  index("ww");
  EXPECT_THAT(titles("walrus"), ElementsAre("Arctic life"));
  // Nansen stands in the summary and not in the text, so this hit comes from the captured field.
  // The third summary string has become the title.
  EXPECT_THAT(titles("nansen", "97"), ElementsAre("Arctic life"));

  collection = "letters";
  add("letter", wordperfect_document("walrus", hex("00 00 'ice' 00 'Amundsen' 00 00 00")));
  index("wp");
  // This document has no title among its fields, so the file's name serves.
  EXPECT_THAT(titles("amundsen", "97"), ElementsAre("letter"));
  EXPECT_THAT(home.read("orvex/letters.cat"), testing::HasSubstr("Amundsen"));
}

TEST_F(Formats, ADamagedDocumentCostsOnlyItself) {
  const std::string word = WordDocument{{{"walrus\r\n"}}}.bytes();
  const std::string box = container_member("c", "walrus");
  // Each case gives the filter, a sound document and a damaged one. In the dcd case the damaged
  // one is plain "walrus" without the header: were it indexed undecoded, titles would return b as
  // well as c.
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"ww", word, word.substr(0, 700)},
      {"wp", wordperfect_document("walrus"), wordperfect_document("walrus", "", 2)},
      {"dcd", hex("CFCF0000 06 5C 2D 0C"), "walrus"},
      {"l/x!l/r/@", box, "walrus"},
      {"l/x!l/r/@", box, container_member("cut", "seal and more").substr(0, 22)},
  };
  int number = 0;
  for (const auto& [filters, sound, damaged] : cases) {
    collection = "c" + std::to_string(++number);
    add("b", damaged);
    add("c", sound);
    // index also expects exit code 0, so a damaged document must not make the whole job fail.
    index(filters);
    EXPECT_THAT(titles("walrus"), ElementsAre("c")) << collection << ' ' << filters;
  }
}

}  // namespace
