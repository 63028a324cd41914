/*
 * Indexes small records and compares the entries that reach the sink, which is the fixture itself.
 * The index helper runs the text and then the fields through a new machine, as the machine
 * requires, and returns the entries as one string. Further tests parse field definitions by
 * themselves, and store them in a collection to borrow them from there.
 */
#include "engine/store/text/text_machine.h"

#include <gmock/gmock.h>

#include "engine/store/text/field_definitions.h"
#include "tests/support/engine/collection_fixture.h"

namespace orvex {
namespace {

class TextMachine : public test::CollectionTest, public WordSink {
 protected:
  // Writes an entry for each zone as zone, word, @ and position: "A" at 100 in zones 32 and 99
  // gives "32A@100 99A@100 ". The 0 tells the machine to go on.
  int zriscnd(std::span<const Zone> zones, std::string_view word, Occurrence at) override {
    for (const Zone zone : zones) {
      entries += std::to_string(zone) + (word == value_word ? "#" : std::string(word)) + '@' +
                 std::to_string(at.position) + ' ';
    }
    return 0;
  }

  std::string index(const ZRCREC& record, std::string_view text,
                    const ZRDTD* definitions = nullptr) {
    entries.clear();
    // The offset of 100 keeps positions in the text apart from those in the fields.
    const auto machine = ZRIVM::zrivmini(api, set, {.text_offset = 100}, *this);
    machine->definitions = definitions;
    EXPECT_EQ(machine->zrivtxti(*zrfstro(api, text), record, 0), 0);
    EXPECT_EQ(machine->zrivcati(record, 0), 0);
    return entries;
  }

  static std::string defining(const std::string& elements) {
    return "\033[$w " + elements + "\n\033[#w\n";
  }
  std::optional<ZRDTD> parse(const std::string& text) {
    return ZRDTD::zrdtdpar(*zrfstro(api, text));
  }

  // Its tables are made by the first call of index and then kept, so overrides must be set before
  // that.
  ZRSTOPSET set;
  std::string entries;
};

TEST_F(TextMachine, ADocumentEndsWithItsDateAndLength) {
  ZRCREC record = test::document_record(
      "name", "s", {{25, "inode", 0}, {40, "ab cd", 20}, {41, "ef", 50}, {240, "no", 60}});
  // The length is 100 for the offset, 4 for boot, 4 for ab cd and 2 for ef, as blanks take no
  // position. Fields 25 and 240 add nothing, and a record without a date gets one at 0.
  EXPECT_EQ(index(record, "boot"), "32BOOT@100 40AB@20 40CD@22 41EF@50 31N@0 26#@110 ");
  record.fields = {{31, "19940905"}, {27, "5 Sep 95"}};
  EXPECT_EQ(index(record, ""), "31N@19940905 27#@19950905 26#@100 ");
}

TEST_F(TextMachine, ANameIsAWordOnceItsFieldIsNotExcluded) {
  set.overrides = {{"NXF", "236-254"}};
  // The 255 letters are cut to 250, and the name stands at base + 1.
  EXPECT_EQ(index(test::document_record(std::string(255, 'n')), ""),
            "3" + std::string(250, 'n') + "@1 31N@0 26#@100 ");
}

TEST_F(TextMachine, DefinitionsSetZonesAndModes) {
  const auto table =
      parse(defining("\033[0;0;0;0;0 w\033[0;99s\033[!w \033[1;0;40;0;0 w price \033[8v\033[!w"
                     "\033[2;0;41;65513;0 w\033[!w \033[3;0;42;65519;0 w\033[!w"));
  ASSERT_TRUE(table);
  const ZRCREC record =
      test::document_record("name", "s", {{40, "7"}, {41, "no"}, {42, "19940905"}});
  // The 99s of the first element reaches both the text and field 40. Under 8v the 7 is entered as
  // a word at 0 and as a number at its value. Field 41 leaves no entry, and 42 is entered as a
  // date, so the length is 100 + 1 + 1.
  EXPECT_EQ(index(record, "a", &*table),
            "32A@100 99A@100 407@0 997@0 40#@7 99#@7 42#@19940905 31N@0 26#@102 ");
}

TEST_F(TextMachine, FaultyDefinitionsAreRefused) {
  // A name of two words is a syntax error, while a name that two elements share is busy.
  const std::pair<std::string, Error> cases[] = {
      {defining(""), Error::syntax},
      {defining("\033[5;0;1 w\033[!w"), Error::syntax},
      {defining("\033[5;0;40 w a b \033[!w"), Error::syntax},
      {"\033[$w\033[0 w\033[!w", Error::syntax},
      {defining("\033[5;0;40 w a \033[!w\033[6;0;41 w a \033[!w"), Error::busy},
      {defining("\033[5;0;40 w " + std::string(251, 'a') + " \033[!w"), Error::too_long}};
  for (const auto& [text, expected] : cases) {
    EXPECT_FALSE(parse(text));
    EXPECT_EQ(error(), expected) << text;
  }
}

TEST_F(TextMachine, ACollectionLendsItsDefinitions) {
  make_collection("bugs");
  ZRBHANDLE collection = open("bugs");
  EXPECT_FALSE(zrdtdbhf(api, collection));
  EXPECT_EQ(error(), Error::document_unreadable);
  {
    // The inner block releases the book before the collection is closed.
    const Pinned<ZRBOOK> book(api, collection, {});
    FieldWriter own(api, book->info());
    own.add_number(field::time, 1);
    own.add(field::definitions, defining("\033[5;0;40 w price \033[!w"));
    ASSERT_EQ(own.store_as_own(*book->catalog), 0);
  }
  // Opened again, so that the definitions just stored are the ones found.
  close(collection);
  collection = open("bugs");
  EXPECT_EQ(zrdtdbhf(api, collection)->zrdtdefi(40)->name, "price");
  EXPECT_EQ(zrdtdbht(api, collection), 0);
  // There was one loan, so a second return has nothing to give back.
  EXPECT_EQ(zrdtdbht(api, collection), -1);
}

}  // namespace
}  // namespace orvex
