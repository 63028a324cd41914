/*
 * Tests the record catalog at two levels: through its calls, and byte by byte in the two files it
 * keeps, the slots in c.cat and the entries in c.cix. The fixture makes a collection and holds one
 * writing cursor, which the short helpers use to find, rewrite and inspect records. Most tests
 * write known records and then compare ids, field text or raw bytes with values worked out
 * beforehand. Others damage the files, cut a change short or fork a second process, and then check
 * the error reported and what survives. Cursor position matters throughout, because writing and
 * finding leave it where it was while reading moves it.
 */
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <random>

#include "engine/base/dates.h"
#include "engine/base/format.h"
#include "engine/store/catalog/codec.h"
#include "platform/text.h"
#include "tests/support/engine/collection_fixture.h"
#include "tests/support/engine/faulty_disk.h"
#include "tests/support/hex.h"

namespace orvex {
namespace {

using test::bytes_from_hex;
using test::document_record;
using test::fields_text;
using testing::ElementsAre;

// Links take the last 8 of these 32 bytes, so a slot holds 24 bytes of record and even short texts
// spill into a chain.
constexpr ZRCATINFO small_slots{.slot_size = 32, .slots_per_record = 40};

// A record without a header, only field 100. Id 0 asks for a new id; any other id writes under
// that one.
ZRCREC note(std::string text, RecordId id = 0) { return {.id = id, .fields = {{100, text}}}; }

class Catalog : public test::CollectionTest {
 protected:
  // Can be called repeatedly in one test with different names. The old cursor is released before
  // the new collection takes its place; closing the old collection is left to finish().
  void start(const ZRCATINFO& shape = {}, const std::string& name = "c") {
    cursor.reset();
    make_collection(name, shape);
    collection = open(name);
    cursor = writer(collection);
    ASSERT_TRUE(cursor) << number_of(error());
  }
  // Releases the cursor before closing its collection. Tests call this before they alter or
  // compare the files from outside.
  void finish() {
    cursor.reset();
    ASSERT_EQ(close(collection), 0);
  }
  // Overwrites bytes in place, so the file keeps its length as long as the patch lies inside it.
  // An empty patch changes nothing.
  void patch(const std::string& file, std::size_t offset, std::string_view hex) {
    const std::string bytes = bytes_from_hex(hex);
    scratch.write(file, scratch.read(file).replace(offset, bytes.size(), bytes));
  }
  // Slots are numbered from 1 behind a 256-byte header, so slot 2 ends at 256 + 64 and its links
  // start at 312. The first four bytes are the id of the owning record, the last four the next
  // slot, 0 at the end of the chain. Valid only for 32-byte slots in c.cat.
  std::string links(int slot) { return scratch.read("c.cat").substr(256 + slot * 32 - 8, 8); }
  // First slot of the free list, 0 when no slot is free.
  std::string free_head() { return scratch.read("c.cat").substr(12, 4); }
  // Folds both outcomes into one number: the id found, 0 for no duplicate, or -1 for an error.
  RecordId find(const ZRCREC& probe, RecordId from = 1) {
    Stream none;
    ZRCREC found;
    const int result = zrcssdup(api, *cursor, none, probe, from, found);
    return result == 1 ? found.id : result;
  }
  // Reads the record back after the merge, so the text shows what was stored and not what was
  // passed in. Empty text means that the rewrite failed.
  std::string rewritten(RecordId id, std::vector<ZRCFLD> fields, Flags<Rewrite> options = {}) {
    ZRCREC change{.id = id, .fields = std::move(fields)};
    Stream none;
    return zrcsrwrt(api, *cursor, change, none, options) == 0 ? fields_text(read(*cursor, id)) : "";
  }

  ZRBHANDLE collection = ZRBHANDLE::none;
  CatalogCursor cursor;
  // The date field is derived from the modification time, so a fixed zone keeps the expected days
  // the same on every machine.
  test::ScopedVariable time_zone{"TZ", "UTC"};
};

// Worked out by hand: each byte after the first, its case bit cleared, times its place in the key.
TEST(KeyHash, IsThatOfTheWholeKeyWhereverItIsSplit) {
  // For aCKV the sum is 0x43 + 2 * 0x4B + 3 * 0x56 = 475; times 40143 it ends in 0xF415. The 9-bit
  // hash is the top nine bits of that, 0xF415 >> 7 = 0x1E8, and Ackv shares it because case does
  // not count.
  const struct {
    std::string_view key;
    unsigned bits;
    std::uint16_t hash;
  } cases[] = {{"docs/a.txts", 16, 0x23EF},
               {"docs/a.txts", 9, 0x47},
               {"aCKV", 16, 0xF415},
               {"Ackv", 9, 0x1E8}};
  for (const auto& [key, bits, hash] : cases) {
    EXPECT_EQ(zrchash(key, bits), hash) << key;
    // The split runs from an empty first part to an empty second part. A byte's weight must come
    // from its place in the whole key, since name and filters are passed separately.
    for (std::size_t split = 0; split <= key.size(); ++split) {
      EXPECT_EQ(zrchash(key.substr(0, split), key.substr(split), bits), hash) << key << split;
    }
  }
}

TEST_F(Catalog, StoresTheBytesThatTheFormatPrescribes) {
  // A new catalog is just its 256-byte header, with slot size 0x80 at offset 8, slots per record
  // 0x40 at offset 10 and an empty free list at offset 12.
  start({.slots_per_record = 64});
  EXPECT_EQ(scratch.read("c.cat"),
            bytes_from_hex(
                "CFCF0608 01000008 00800040 00000000 00000000 000004000010 00000000 003C00FD") +
                std::string(40, '\0') + std::string(182, '\xFF'));
  ZRCREC record = document_record("caf\xE9", "s", {{110, "id"}, {field::binary, {"a\0b", 3}}});
  record.header->modified = 778766400;  // 5 September 1994
  record.status = RecordStatus::fresh;
  ASSERT_EQ(zrchwr(api, *cursor, record), 0);

  // The comparison starts behind the first five bytes. Field 0x1F was not passed in: it comes from
  // the modification time, as 1994 << 9 | 9 << 5 | 5 = 0xF9525. Text ends in a zero byte, while
  // the binary field 0x18 carries a two-byte length and may therefore contain one.
  const std::string slot = scratch.read("c.cat").substr(256);
  EXPECT_EQ(slot.substr(5, 35),
            bytes_from_hex("03 'caf' E9 00  05 2E6B0840  06 's' 00  07 20  08 0001  1F 000F9525"
                           "6E 'id' 00  18 0003 'a' 00 'b'  00"));
  EXPECT_EQ(slot.substr(120), bytes_from_hex("00000001 00000000"));
  // 'a' + 2 'f' + 3 E9 + 4 's', each without bits 0x20 and 0x80, is 756; times 40143 is 0x01CF134C.
  EXPECT_EQ(scratch.read("c.cix"), bytes_from_hex("DFDF0000 00000000  00000001 134C0004"));
  EXPECT_EQ(read(*cursor, 1).header->name, "caf\xE9");
  EXPECT_EQ(fields_text(read(*cursor, 1)), std::string("31=19940905 110=id 24=a\0b", 25));
}

TEST_F(Catalog, ReusesFreedSlotsBeforeGrowing) {
  start(small_slots);
  for (const char* text : {"one", "two", "three"}) write(*cursor, note(text));
  ASSERT_EQ(zrcdel(api, *cursor, 2), 0);
  EXPECT_EQ(free_head(), bytes_from_hex("00000002"));

  // Thirty letters need two slots: the chain starts in freed slot 2 and goes on in new slot 4. The
  // slot is used again but id 2 is not, so the record becomes number 4.
  EXPECT_EQ(write(*cursor, note(std::string(30, 'x'))), 4);
  EXPECT_EQ(links(2), bytes_from_hex("00000004 00000004"));
  EXPECT_EQ(links(4), bytes_from_hex("00000004 00000000"));
  EXPECT_EQ(free_head(), bytes_from_hex("00000000"));
  EXPECT_THAT(scan(*cursor), ElementsAre(1, 3, 4));
  EXPECT_EQ(error(), Error::end_of_data);
  // The forward scan left the cursor at the end, which is where this one starts.
  EXPECT_THAT(scan(*cursor, Move::previous), ElementsAre(4, 3, 1));
}

// The parameters are the entry size and the flag word.
class RandomRun : public Catalog, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(RandomRun, AgreesWithAModel) {
  ZRCATINFO shape = small_slots;
  shape.entry_size = std::get<0>(GetParam());
  shape.flags = Flags<CatalogFlag>::from_word(std::get<1>(GetParam()));
  start(shape);
  // The fixed seed repeats the same run each time, so a failure can be reproduced.
  std::mt19937 random(7);
  std::map<RecordId, ZRCREC> model;
  std::optional<BulkChange> bulk;
  const auto text = [&] {
    return std::string(random() % 70, static_cast<char>('a' + random() % 26));
  };
  // Of six equally likely actions two add a record, and one each overwrites, rewrites a field,
  // deletes and searches. With nothing stored the step has to add. Names contain the step number,
  // so a probe can match one record at most.
  for (int step = 1; step <= 1500; ++step) {
    const RecordId id =
        model.empty() ? 0 : std::next(model.begin(), random() % model.size())->first;
    const int action = id == 0 ? 0 : static_cast<int>(random() % 6);
    if (action <= 2) {
      ZRCREC record = document_record("doc" + std::to_string(step), "s",
                                      {{field::date, "20010203"}, {100, text()}, {101, text()}});
      record.id = action == 2 ? id : 0;
      ASSERT_EQ(zrchwr(api, *cursor, record), 0);
      model[record.id] = record;
    } else if (action == 3) {
      // Index 1 is field 100, behind the date. Its id occurs once in the record, so the rewrite
      // replaces the value and keeps the order of the fields.
      model[id].fields[1].value = text();
      ASSERT_EQ(rewritten(id, {model[id].fields[1]}), fields_text(model[id]));
    } else if (action == 4) {
      ASSERT_EQ(zrcdel(api, *cursor, id), 0);
      // Taking the record out of the model hands it over as the probe; its name was unique, so
      // nothing may be found any more.
      ASSERT_EQ(find(model.extract(id).mapped()), 0);
    } else {
      ASSERT_EQ(find(model[id]), id);
    }
    // A bulk change spans steps 50 to 179 of every 200. The full comparisons, every 250 steps,
    // therefore fall inside one at 250 or 500 and outside at 1000.
    if (step % 200 == 50) bulk.emplace(*cursor);
    if (step % 200 == 180) bulk.reset();
    if (step % 250 != 0) continue;
    // The reopened cursor stands before the first record, which the comparison below relies on: it
    // reads forward once while the map yields its ids in ascending order.
    cursor = zrchro(api, collection, std::move(cursor), {}, {},
                    CursorFlag::write | CursorFlag::reopen_files);
    // The remainder is 250 or 0, so rewriting in place is switched on and off by turns.
    ASSERT_EQ(zrbhsi(api, collection, Item::rewrite_in_place, step % 500), 0);
    for (const auto& [wanted_id, wanted] : model) {
      ZRCREC record;
      ASSERT_EQ(zrchrd(api, *cursor, record, Move::next), 0);
      ASSERT_EQ(std::tuple(record.id, record.header, fields_text(record)),
                std::tuple(wanted_id, wanted.header, fields_text(wanted)));
    }
    // The cursor now stands on the last record of the model, so anything the scan still finds
    // should not exist.
    EXPECT_THAT(scan(*cursor), testing::IsEmpty());
  }
  // One long record may need more than six slots, but the texts average about 35 bytes, so the
  // bound holds over the whole model. The 50 leaves room for free slots.
  EXPECT_LT(item(collection, Item::slot_count), 6 * std::ssize(model) + 50) << "slots have leaked";
}

// The flags: narrow ids, wide ids, shared mode.
INSTANTIATE_TEST_SUITE_P(Shapes, RandomRun,
                         testing::Combine(testing::Values(4, 6, 8),
                                          testing::Values(0, 0x80, 0x02)));

TEST_F(Catalog, CursorFiltersByStatusAndFileChecksStayOutOfTheHash) {
  start({.entry_size = 4});
  for (const int status : {0x40, 0x00, 0x50, 0x4C0}) {
    const RecordId id = write(*cursor, document_record("doc" + std::to_string(status)));
    // Needed because writing does not move the cursor and zrcrsi changes the record it stands on.
    read(*cursor, id);
    ASSERT_EQ(zrcrsi(api, *cursor, StatusBits::from_word(status)), 0);
  }
  // Requires the first status and excludes the second: 0x40 and 0x4C0 pass, 0x00 lacks the
  // required bit and 0x50 has the excluded one.
  const auto picky =
      zrchop(api, collection, RecordStatus::in_tree, RecordStatus::queued, CursorFlag::read_only);
  EXPECT_THAT(scan(*picky), ElementsAre(1, 4));
  RecordRef place{2};
  EXPECT_EQ(zrcrgi(api, *picky, place, Move::to_id), -1);
  EXPECT_EQ(error(), Error::record_filtered_out);
  // The place still names record 2 after the failure. From there records 2 and 3 are both filtered
  // out, so the move ends at 4.
  EXPECT_EQ(zrcrgi(api, *picky, place, Move::here_or_next), 0);
  EXPECT_EQ(place.id, 4);
  // 1216 is 0x4C0, whose bits reach above 0x7F. The four-byte entry must not let them disturb the
  // hash, or this search by key would miss the record.
  EXPECT_EQ(find(document_record("doc1216")), 4);

  ASSERT_EQ(zrcdel(api, *cursor, 4), 0);
  // The cursor is still on record 4 from the last read in the loop. A deleted record has no
  // content left that a new status could bring back.
  EXPECT_EQ(zrcrsi(api, *cursor, {}), -1);
  EXPECT_EQ(error(), Error::nothing_to_undelete);
  EXPECT_EQ(write(*picky, note("x")), -1);
  EXPECT_EQ(error(), Error::no_access);
}

TEST_F(Catalog, RefusesRecordsThatItCannotHoldAndStaysUnchanged) {
  start({.flags = {}, .entry_size = 4, .slot_size = 24, .slots_per_record = 2, .most_fields = 4});
  ASSERT_EQ(write(*cursor, note(std::string(33, 'x'))), 1) << "exactly two slots";
  EXPECT_EQ(read(*cursor, 1).fields.at(0).value.size(), 33U);
  // Both files are captured together, so a refused write that left even a stray slot or index
  // entry behind would show up below.
  const std::string before = scratch.read("c.cat") + scratch.read("c.cix");
  const std::pair<ZRCREC, Error> cases[] = {
      {note(std::string(34, 'x')), Error::value_does_not_fit},
      {{.fields = std::vector<ZRCFLD>(5, {100, ""})}, Error::value_does_not_fit},
      {{.fields = {{255, "x"}}}, Error::bad_field_id},
      {{.fields = {{field::name, "x"}}}, Error::bad_field_id},
      {{.fields = {{field::binary, "x"}, {field::binary, "y"}}}, Error::bad_field_id},
      {note({"a\0b", 3}), Error::bad_field_value},
      {note("x", 65535), Error::number_too_wide},
      {document_record("x", "nosuch"), Error::unknown_filter},
      {{.header = ZRCHDR{.text_field = 31}}, Error::syntax},
  };
  for (const auto& [record, expected] : cases) {
    EXPECT_EQ(write(*cursor, record), -1);
    EXPECT_EQ(error(), expected);
  }
  EXPECT_EQ(scratch.read("c.cat") + scratch.read("c.cix"), before);

  EXPECT_EQ(rewritten(1, {{101, "more"}}), "");
  EXPECT_EQ(error(), Error::value_does_not_fit);
  // Lifts the limit of two slots per record; the same rewrite then succeeds and the catalog's own
  // limit rises to the three slots used.
  ASSERT_EQ(zrbhsi(api, collection, Item::long_records, 1), 0);
  EXPECT_THAT(rewritten(1, {{101, "more"}}), testing::EndsWith("x 101=more"));
  EXPECT_EQ(item(collection, Item::slots_per_record), 3);
}

TEST_F(Catalog, FieldStreamGivesPositionsSeeksAndKeepsWritersOut) {
  start({.slot_size = 16, .first_field_position = 100});
  // Five fields go in and four come back: the readable date becomes eight digits, the empty one is
  // dropped, and the one that is no date stays as text.
  write(*cursor, document_record("d", "s",
                                 {{40, "hello"},
                                  {field::date, "5 Sep 1994"},
                                  {field::date, ""},
                                  {41, "x"},
                                  {field::date, "later"}}));
  const ZRCREC whole = read(*cursor, 1);
  EXPECT_EQ(fields_text(whole), "40=hello 31=19940905 41=x 31=later");
  EXPECT_THAT(whole.fields, ElementsAre(testing::Field(&ZRCFLD::position, 100),
                                        testing::Field(&ZRCFLD::position, 124),
                                        testing::Field(&ZRCFLD::position, 148), testing::_));
  Stream fields;
  ZRCREC head{.id = 1};
  const FieldId dates[] = {field::date};
  ASSERT_EQ(zrcsread(api, *cursor, fields, head, Move::to_id, {Select::listed, dates}), 0);
  FieldStart start;
  ASSERT_EQ(zrcdgnxt(fields.get(), start), 0);
  // Position 124 is the one the full read gave. Leaving out field 40 does not renumber the fields
  // behind it.
  EXPECT_EQ(start.position, 124);
  zrfgetc(fields.get());
  // The stream itself tells how large a position is, so the buffer is sized by asking it.
  Position inside(zrftsize(fields.get()));
  zrftell(fields.get(), inside.data());
  ASSERT_EQ(zrcdgnxt(fields.get(), start), 0);
  EXPECT_EQ(zrcrfbch(fields.get()), "later");
  EXPECT_EQ(zrcdgnxt(fields.get(), start), -1);
  // The position was taken after one character of 19940905. Seeking must restore the field as well
  // as the offset, even though the stream has since run past its last field.
  ASSERT_EQ(zrfseek(fields.get(), inside.data()), 0);
  EXPECT_EQ(zrcrfbch(fields.get()), "9940905");

  const auto other = writer(collection);
  EXPECT_EQ(write(*other, note("x")), -1);
  EXPECT_EQ(error(), Error::record_stream_open);
  EXPECT_EQ(zrchcl(api, std::move(cursor)), 0) << "closes the stream too";
  EXPECT_EQ(write(*other, note("x")), 2);
  EXPECT_EQ(zrchrd(api, *other, head, move_to_last), 0);
  // The same variable held the header of record 1, which must not linger when a record without one
  // is read.
  EXPECT_FALSE(head.header);
}

TEST_F(Catalog, ReadsPackedDatesAsEightDigits) {
  start();
  // Year, month and day are packed as year << 9 | month << 5 | day. The list takes in zero, a
  // missing year and month, both sides of year 2047 and all bits set.
  const std::uint32_t packed[] = {0,
                                  1,
                                  1 << 9 | 1 << 5 | 1,
                                  999 << 9 | 12 << 5 | 31,
                                  2047 << 9 | 12 << 5 | 31,
                                  2048 << 9 | 1 << 5 | 1,
                                  0xFFFFFFFF};
  for (const std::uint32_t date : packed) {
    std::string value(4, '\0');
    platform::store_number({reinterpret_cast<std::uint8_t*>(value.data()), value.size()}, date);
    const RecordId id = write(*cursor, {.fields = {{field::packed_date, value}}});
    const std::string digits = zrfmtl(zrudnix(date, Date::packed), Padding::zeros, 8);
    EXPECT_EQ(fields_text(read(*cursor, id)), "31=" + digits) << date;
  }
  // The loop takes its expected digits from the library's own conversion; these two literals tie
  // the result to fixed dates. Ids follow the order of the list.
  EXPECT_EQ(fields_text(read(*cursor, 3)), "31=00010101");
  EXPECT_EQ(fields_text(read(*cursor, 5)), "31=20471231");
}

TEST_F(Catalog, RewriteReplacesOrAddsFieldsInStoredOrder) {
  start();
  write(*cursor, document_record("d", "s", {{100, "a"}, {101, "b"}, {100, "c"}}));
  // Both new values of field 100 go where its first one stood, and the old c behind field 101
  // disappears. Field 102 is new and goes last, although it was passed first.
  EXPECT_EQ(rewritten(1, {{102, "z"}, {100, "x"}, {100, "y"}}),
            "31=19700101 100=x 100=y 101=b 102=z");
  // Nothing is replaced here: p follows the last stored field 100, and q the last 102.
  EXPECT_EQ(rewritten(1, {{102, "q"}, {100, "p"}}, Rewrite::add_fields),
            "31=19700101 100=x 100=y 100=p 101=b 102=z 102=q");

  ZRCREC change = document_record("e");
  change.id = 1;
  change.status = RecordStatus::queued;
  Stream fields;
  ASSERT_EQ(zrcsrwrt(api, *cursor, change, fields, Rewrite::replace_header | Rewrite::want_stream),
            0);
  ASSERT_EQ(read_fields(fields.get(), change), 0);
  EXPECT_EQ(std::tuple(change.header->name, change.status, change.fields.size()),
            std::tuple("e", StatusBits(RecordStatus::queued), 6U));
}

TEST_F(Catalog, FindsDuplicatesByKindAndSeesOtherWriters) {
  start();
  const auto with = [](StatusBits status, const char* name, const char* filters = "s") {
    ZRCREC record = document_record(name, filters);
    record.status = status;
    return record;
  };
  const StatusBits subdirectory = RecordStatus::container | RecordStatus::fresh;
  for (const ZRCREC& record :
       {with(RecordStatus::container, "top"), with(subdirectory, "top/sub"), with({}, "a"),
        with(RecordStatus::listed, "a", "s12"), with({}, "a")}) {
    write(*cursor, record);
  }
  // A plain container also matches a directory above it. The match must end at a slash, so topper
  // does not belong to top.
  EXPECT_EQ(find(with(RecordStatus::container, "top/deep/er")), 1);
  EXPECT_EQ(find(with(RecordStatus::container, "topper")), 0);
  // With the fresh bit as well, only a container of the same kind and exact name counts: top/sub
  // finds itself and not top, and top finds neither.
  EXPECT_EQ(find(with(subdirectory, "top/sub")), 2);
  EXPECT_EQ(find(with(subdirectory, "top")), 0);
  // The first byte of a key has weight 0, so a and b hash alike and only comparing the stored name
  // tells them apart.
  EXPECT_EQ(find(with({}, "b")), 0) << "the same hash";
  EXPECT_EQ(find(with({}, "a")), 3);
  // Record 4 has the same name but other filters and status, so the search passes over it.
  EXPECT_EQ(find(with({}, "a"), 4), 5);
  EXPECT_EQ(find(with(RecordStatus::listed, "a", "s12")), 4);
  // Written through a second handle; the first cursor has to notice that the catalog has grown.
  EXPECT_EQ(write(*writer(open("c")), with({}, "late")), 6);
  EXPECT_EQ(find(with({}, "late")), 6);
  const BulkChange bulk(*cursor);
  EXPECT_EQ(write(*cursor, with({}, "later")), 7);
  EXPECT_EQ(read(*cursor, 6).header->name, "late");
}

TEST_F(Catalog, KeepsItsOwnRecordApartFromRecord65535) {
  start();
  Stream text;
  std::uint32_t time = 0;
  EXPECT_EQ(zrdtrd(api, collection, text, time), -1);
  EXPECT_EQ(error(), Error::document_unreadable);
  const Pinned<ZRBOOK> book(api, collection, {});
  FieldWriter own(api, book->info());
  own.add_number(field::time, 77);
  own.add(field::definitions, "definitions");
  ASSERT_EQ(own.store_as_own(*book->catalog), 0);
  // An ordinary record may use the number reserved for the catalog's own one. Neither may
  // overwrite the other, and a scan shows only the ordinary one.
  ASSERT_EQ(write(*cursor, note("far", own_record_id)), own_record_id);
  EXPECT_THAT(scan(*cursor), ElementsAre(own_record_id));
  ASSERT_EQ(zrdtrd(api, collection, text, time), 0);
  EXPECT_EQ(std::pair(read_rest(text.get()), time), std::pair(std::string("definitions"), 77U));
}

TEST_F(Catalog, DamageGivesItsErrorAndLeavesTheFilesAlone) {
  start(small_slots);
  write(*cursor, note(std::string(60, 'x')));
  finish();
  patch("c.cat", 254, "00");  // A stale marker must not be repaired in a file that is no catalog.
  const std::string data = scratch.read("c.cat");
  const std::string index = scratch.read("c.cix");
  const struct {
    const char* file;
    std::size_t offset;
    const char* bytes;  // None: the file ends there.
    Error error;
  } cases[] = {
      {"c.cat", 200, "", Error::catalog_inconsistent},
      {"c.cat", 1, "EF", Error::not_a_catalog},
      {"c.cat", 2, "07", Error::catalog_version},
      {"c.cat", 2, "FF", Error::catalog_inconsistent},
      {"c.cat", 4, "0101", Error::catalog_inconsistent},
      {"c.cat", 6, "0005", Error::catalog_inconsistent},
      {"c.cat", 8, "0008", Error::catalog_inconsistent},
      {"c.cix", 1, "00", Error::bad_catalog_index},
      {"c.cix", 3, "", Error::bad_catalog_index},
  };
  for (const auto& [file, offset, bytes, expected] : cases) {
    // Each case starts from the intact files, so damage does not add up.
    scratch.write("c.cat", data);
    scratch.write("c.cix", index);
    patch(file, offset, bytes);
    if (!*bytes) scratch.write(file, scratch.read(file).substr(0, offset));
    const std::string damaged = scratch.read("c.cat") + scratch.read("c.cix");
    EXPECT_EQ(open("c"), ZRBHANDLE::none);
    EXPECT_EQ(error(), expected) << file << " at " << offset;
    EXPECT_EQ(scratch.read("c.cat") + scratch.read("c.cix"), damaged);
  }
}

TEST_F(Catalog, ABrokenChainIsNeitherReadNorFreed) {
  // A loop, a slot past the file's end, another's slot, and an end inside a value.
  int number = 0;
  for (const char* links :
       {"00000001 00000001", "00000001 00000063", "00000002 00000003", "00000001 00000000"}) {
    const std::string name = "c" + std::to_string(++number);
    // The limit of 65000 slots is far beyond this record's length, so it does not cut a loop short
    // early on.
    start({.flags = CatalogFlag::shared_mode, .slot_size = 32, .slots_per_record = 65000}, name);
    write(*cursor, note(std::string(60, 'x')));
    // Sixty letters fill three slots of 24 bytes; the patch hits the links of the middle one while
    // the cursor is open.
    patch(name + ".cat", 256 + 2 * 32 - 8, links);
    const std::string damaged = scratch.read(name + ".cat") + scratch.read(name + ".cix");
    ZRCREC record;
    EXPECT_EQ(zrchrd(api, *cursor, record, Move::next), -1);
    EXPECT_EQ(error(), Error::catalog_inconsistent) << links;
    // In the fourth case the links themselves are valid and the chain merely ends too soon. Only
    // decoding the value reveals that, so deleting and overwriting are not expected to fail.
    if (number == 4) break;
    // Both would free the old chain. Following a wrong link there could put another record's slots
    // on the free list.
    EXPECT_EQ(zrcdel(api, *cursor, 1), -1);
    EXPECT_EQ(write(*cursor, note("new", 1)), -1);
    EXPECT_EQ(error(), Error::catalog_inconsistent);
    EXPECT_EQ(scratch.read(name + ".cat") + scratch.read(name + ".cix"), damaged);
  }
}

// The key's hash in the entry, the record's status and its slots must agree.
TEST_F(Catalog, ARecordFiledOtherwiseThanItReadsIsDamage) {
  start();
  write(*cursor, document_record("a"));
  finish();
  const std::string index = scratch.read("c.cix");
  // The record was a document, whose key has its filters too.
  const std::string hash_of_name = platform::formatted("%04X", zrchash("a", 16));
  // Entry 1 starts at offset 8 of the index: four bytes of first slot, the hash at 12 and the
  // status at 14. Here 0x01 marks a record on its way out, 0x03 a freed one and 0x20 a container.
  const struct {
    const char* damage;
    std::vector<std::pair<std::size_t, std::string>> patches;
    Error error;
  } cases[] = {
      {"another hash", {{12, "1234"}}, Error::catalog_inconsistent},
      {"no slots", {{8, "00000000"}}, Error::catalog_inconsistent},
      {"a container's status", {{14, "0020"}}, Error::catalog_inconsistent},
      {"no slots, on its way out", {{8, "00000000"}, {14, "0011"}}, Error::none},
      {"a container's status, on its way out", {{14, "0021"}}, Error::catalog_inconsistent},
      {"a container's hash and status", {{12, hash_of_name}, {14, "0020"}}, Error::none},
      {"a bit that no status has", {{14, "0802"}}, Error::catalog_inconsistent},
      {"freed, with a bit that no status has", {{14, "0203"}}, Error::catalog_inconsistent},
      {"freed, and fresh", {{14, "0007"}}, Error::catalog_inconsistent},
      {"freed, with every bit below", {{14, "00FF"}}, Error::catalog_inconsistent},
      {"freed by a job", {{14, "0003"}}, Error::record_filtered_out},
      {"freed by a job, its words queued", {{14, "0053"}}, Error::record_filtered_out},
  };
  for (const auto& [damage, patches, expected] : cases) {
    scratch.write("c.cix", index);
    for (const auto& [offset, bytes] : patches) patch("c.cix", offset, bytes);
    const ZRBHANDLE reopened = open("c", "r", "");
    ZRCREC record{.id = 1};
    zrecall(api);
    const int result = zrchrd(api, *reader(reopened), record, Move::to_id);
    EXPECT_EQ(error(), expected) << damage;
    EXPECT_EQ(result, expected == Error::none ? 0 : -1) << damage;
    close(reopened);
  }
}

TEST_F(Catalog, ReadsAgainWhenAnotherWriterHasMovedTheRecord) {
  start();
  write(*cursor, note("old"));
  const auto stale = reader(open("c", "r", ""));
  read(*stale, 1);
  // Same id, new content: whatever the other handle remembers of record 1 is now out of date.
  write(*cursor, note("new", 1));
  EXPECT_EQ(fields_text(read(*stale, 1)), "100=new");
}

TEST_F(Catalog, ARecordThatAnotherWriterHasDeletedIsNotReadAsEmpty) {
  start();
  write(*cursor, note("old"));
  const auto stale = reader(open("c", "r", ""));
  // The id read here stays in the record and tells the second read where to go.
  ZRCREC record = read(*stale, 1);
  ASSERT_EQ(zrcdel(api, *cursor, 1), 0);
  EXPECT_EQ(zrchrd(api, *stale, record, Move::to_id), -1);
  EXPECT_EQ(error(), Error::record_filtered_out);
}

TEST_F(Catalog, AnInterruptedChangeLosesNoRecord) {
  const std::string old_text(40, 'o'), new_text(90, 'n'), other_text(40, 'k');
  // Each round lets the disk do one more operation before it fails, until both the overwrite and
  // the delete get through. Every point of interruption is thus tried once, each on a collection
  // of its own.
  for (int allowed = 0, done = 0; done == 0; ++allowed) {
    const std::string name = "c" + std::to_string(allowed);
    start(small_slots, name);
    for (const auto& text : {old_text, other_text, other_text, other_text})
      write(*cursor, note(text));
    ASSERT_EQ(zrcdel(api, *cursor, 2), 0);
    test::FaultyDisk::install(api, test::Fault::kill, allowed);
    done = write(*cursor, note(new_text, 1)) == 1 && zrcdel(api, *cursor, 3) == 0;
    // Removes the failing disk, so that closing and reopening work on the real files again.
    api->state.drop<FileSystem>();
    finish();

    const auto later = writer(collection = open(name));
    // New records take up free slots. If the interrupted change had left a slot both free and in
    // use, these writes would destroy a surviving record.
    for (int i = 0; i < 4; ++i) ASSERT_GT(write(*later, note(other_text)), 0) << allowed;
    // Old or new text, never a mixture; once the change has completed, only the new text will do.
    EXPECT_THAT(read(*later, 1).fields.at(0).value, testing::AnyOf(new_text, done ? "" : old_text));
    // The scan goes on behind record 1. Record 3 may be there or not, depending on how far the
    // delete came, but what is there must be whole.
    for (const RecordId id : scan(*later))
      EXPECT_EQ(fields_text(read(*later, id)), "100=" + other_text);
    EXPECT_EQ(fields_text(read(*later, 4)), "100=" + other_text);
  }
}

TEST_F(Catalog, AnUpdaterKeepsOthersOutUntilItDies) {
  make_collection("c");
  const pid_t holder = ::fork();
  if (holder == 0) {
    const ZRBHANDLE held = open("c", "wl");
    if (write(*writer(held), note("kept")) == 1) scratch.write("ready", "");
    // The child never returns into the test. It must be killed, so that nothing closes the
    // collection in an orderly way.
    for (;;) ::pause();
  }
  EXPECT_TRUE(test::eventually([&] { return scratch.has("ready"); }));
  EXPECT_EQ(open("c"), ZRBHANDLE::none);
  EXPECT_EQ(error(), Error::update_unfinished);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  EXPECT_EQ(close(open("c", "r", "")), 0);
  EXPECT_EQ(scratch.read("c.cat")[254], '\0') << "a reader cannot repair the marker";
  // Opening for writing, once the holder is dead, restores the marker and keeps the record already
  // written.
  cursor = writer(open("c"));
  ASSERT_TRUE(cursor);
  EXPECT_EQ(scratch.read("c.cat")[254], '\xFF');
  EXPECT_EQ(fields_text(read(*cursor, 1)), "100=kept");
  EXPECT_EQ(write(*cursor, note("more")), 2);
}

TEST_F(Catalog, AReaderIsToldOfALockedEntryAndGoesOnBehindIt) {
  start({.flags = CatalogFlag::shared_mode});
  for (const char* name : {"a", "b", "c"}) write(*cursor, document_record(name));
  const test::RecordHolder holder(*cursor, 2);
  ZRCREC record;
  EXPECT_EQ(zrchrd(api, *cursor, record, Move::next), 0);
  EXPECT_EQ(zrchrd(api, *cursor, record, Move::next), -1);
  EXPECT_EQ(error(), Error::locked);
  EXPECT_EQ(record.id, 2);
  // The failed read still moved the cursor onto record 2, so the next one reaches record 3 instead
  // of meeting the lock again.
  EXPECT_EQ(zrchrd(api, *cursor, record, Move::next), 0);
  EXPECT_EQ(record.header->name, "c");
  // "No duplicate" would be a guess.
  EXPECT_EQ(find(document_record("b")), -1);
  EXPECT_EQ(error(), Error::locked);
}

TEST_F(Catalog, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int each = 300;
  for (const CatalogFlag mode : {CatalogFlag::long_records, CatalogFlag::shared_mode}) {
    const std::string name = "c" + std::to_string(static_cast<int>(mode));
    start({.flags = mode, .slot_size = 32}, name);
    const pid_t other = ::fork();
    bool written = true;
    for (int i = 0; i < each && written; ++i) {
      // Lengths from 0 to 89 take different numbers of slots, so overwriting each record with its
      // short id keeps both processes freeing and taking slots.
      const RecordId id = write(*cursor, note(std::string(i % 90, 'x')));
      written = id > 0 && write(*cursor, note(std::to_string(id), id)) == id;
    }
    // The exit code is 1 for success, so a child that dies from a signal counts as a failure.
    // Leaving through _exit skips the test framework's own shutdown in the child.
    if (other == 0) ::_exit(written);
    int status = 0;
    ::waitpid(other, &status, 0);
    ASSERT_TRUE(written && WEXITSTATUS(status)) << name;
    finish();
    const auto later = reader(collection = open(name));
    // Two writers given the same id would leave fewer than 600 records, or one whose text is not
    // its own number.
    EXPECT_EQ(item(collection, Item::highest_record), 2 * each);
    for (RecordId id = 1; id <= 2 * each; ++id) {
      ASSERT_EQ(fields_text(read(*later, id)), "100=" + std::to_string(id)) << name;
    }
  }
}

TEST_F(Catalog, OnlyTheJobThatHoldsTheIndexLockClearsItsMark) {
  start();
  ASSERT_EQ(zrbhsi(api, collection, Item::index_lock, 1), 0);
  ASSERT_EQ(zrbhsi(api, collection, Item::job_unfinished, 1), 0);
  // The holder itself sees 0; the item reports only a lock held by another process, as the child's
  // 1 shows.
  EXPECT_EQ(item(collection, Item::index_lock), 0) << "and asking must not drop the lock";
  const pid_t other = ::fork();
  // The child inherits the open handle but not the lock, so it may not clear the mark. It exits
  // with 1 when all three conditions hold.
  if (other == 0) {
    ::_exit(item(collection, Item::index_lock) == 1 &&
            zrbhsi(api, collection, Item::job_unfinished, 0) == -1 &&
            error() == Error::update_unfinished);
  }
  int status = 0;
  ::waitpid(other, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(zrbhsi(api, collection, Item::job_unfinished, 0), 0);
}

}  // namespace
}  // namespace orvex
