/*
 * Drives object files through their calls and checks results, error codes and, where the layout
 * matters, raw bytes. The fixture opens one scratch file per test, fills it with numbered records
 * on request, and reads objects back as text through streams. Files and streams close when their
 * smart pointers go, and several tests rely on that, because an object open for writing refuses
 * every other opener. The later tests use the same fixture for the session store, block buffers,
 * the pool and messages.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "engine/base/format.h"
#include "engine/base/messages.h"
#include "engine/base/objects/block_buffers.h"
#include "engine/base/objects/records.h"
#include "engine/base/objects/session_store.h"
#include "engine/base/pool.h"
#include "platform/process.h"
#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

constexpr OpenFlags update = Open::read | Open::write;

class Objects : public test::EngineTest {
 protected:
  std::unique_ptr<ZRMF> open(OpenFlags flags) { return zrmfinit(api, scratch.path("file"), flags); }

  // Object 0 gets records 1 to 100, each 84 bytes equal to the record's number, so that a reader
  // can tell which record it got. The layout and damage tests depend on these sizes.
  void write_hundred_records() {
    const auto file = open(update | Open::truncate);
    const int slot = zrmfropn(
        file.get(), zrmfocrt(file.get(), ObjectType::work, 0, ObjectKind::records, 84), update);
    for (int n = 1; n <= 100; ++n) {
      ASSERT_EQ(zrmfrput(file.get(), slot, RecordPlace::end(), Bytes(84, n)), 1);
    }
  }

  static std::string contents(ZRMF* file, int object) {
    const auto stream = zrmfsopn(file, object, Open::read);
    return stream ? read_rest(stream.get()) : "unreadable";
  }
};

TEST_F(Objects, TheFileHasItsFixedLayout) {
  ASSERT_EQ(zrmfterm(open(OpenFlags::from_word(0x4006))), 0);
  EXPECT_EQ(scratch.read("file"), std::string("\x31\x4D\0\3\0\0\0\1", 8) + std::string(1016, 0));

  write_hundred_records();
  const std::string bytes = scratch.read("file");
  // Eleven blocks of 1024 bytes: the header block and ten data blocks. Eleven records take 924
  // bytes, 936 with the segment header and 944 with the block header; the 80 left are too few for
  // a twelfth.
  EXPECT_EQ(bytes.size(), 11264U);
  // One segment, 944 bytes used; object 0, length 936, next block 2, 924 bytes from record 1.
  EXPECT_EQ(bytes.substr(1024, 20),
            text_of(Bytes{0, 1, 3, 0xB0, 0, 0, 0, 0, 0, 0, 3, 0xA8, 0, 2, 3, 0x9C, 0, 0, 0, 1}));

  const auto file = open(Open::read);
  const int slot = zrmfropn(file.get(), 0, Open::read);
  Bytes record(84);
  EXPECT_EQ(zrmfrget(file.get(), slot, RecordPlace::at(100), record), 1);
  EXPECT_EQ(record, Bytes(84, 100));
  // Record 100 was the last, so the cursor is at the end and nothing can be read. An empty span
  // only moves it: two back from there is record 99.
  EXPECT_EQ(zrmfrget(file.get(), slot, RecordPlace::here(), record), -1);
  EXPECT_EQ(error(), Error::end_of_data);
  EXPECT_EQ(zrmfrget(file.get(), slot, RecordPlace::by(-2), {}), 0);
  const std::uint32_t place = zrmfrtel(file.get(), slot);
  EXPECT_EQ(zrmfrget(file.get(), slot, RecordPlace::at(101), record), -1);
  EXPECT_EQ(error(), Error::bad_argument);
  zrmfrget(file.get(), slot, RecordPlace::at(1), record);
  EXPECT_EQ(zrmfrsek(file.get(), slot, place), 0);
  EXPECT_EQ(current_record(file.get(), slot), 99);
}

// Applies the same random steps to a file and to a map of strings, and compares the two along the
// way. The fixed seed makes a failure repeatable.
TEST_F(Objects, ARandomRunAgreesWithAModel) {
  struct Modelled {
    std::size_t record_size;
    std::string name;
    std::string data{};
  };
  for (const OpenFlags kind : {OpenFlags{}, Open::binary | Open::lock_reads}) {
    auto file = open(update | kind | Open::truncate);
    std::map<int, Modelled> model;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
      const auto choice = random() % 20;
      if (choice < 2 || model.empty()) {
        // The full stop keeps one name from beginning another, as 12 would begin 123; zrmfosch
        // matches beginnings and must later find this very object.
        const Modelled made{random() % 3 == 0 ? 0 : 1 + random() % 300,
                            choice == 0 ? "" : std::to_string(step) + "."};
        const int object =
            zrmfocrt(file.get(), made.name.empty() ? ObjectType::work : ObjectType::host_string, 0,
                     made.record_size ? ObjectKind::records : ObjectKind::bytes, made.record_size,
                     made.name);
        ASSERT_TRUE(object >= 0 && model.emplace(object, made).second);
        continue;
      }
      auto& [object, it] = *std::next(model.begin(), random() % model.size());
      const std::string added((it.record_size ? it.record_size : 97) * (1 + random() % 9),
                              static_cast<char>(step));
      if (choice == 2) {
        ASSERT_EQ(zrmfodel(file.get(), object), 0);
        // The copy is needed because object refers to the key inside the node being erased.
        model.erase(int{object});
      } else if (choice == 3) {
        ASSERT_EQ(zrmfterm(std::move(file)), 0);
        file = open(update | kind);
      } else if (choice < 10) {
        ASSERT_EQ(contents(file.get(), object), it.data);
        ASSERT_TRUE(it.name.empty() ||
                    zrmfosch(file.get(), it.name, ObjectType::host_string) == object);
      } else if (it.record_size == 0 || choice == 10) {
        // Open::write alone empties an object of either kind. The stream is a temporary that
        // closes with the statement, so later steps can open the object again.
        zrfputs(added, zrmfsopn(file.get(), object,
                                choice == 10 ? Open::write : Open::write | Open::append)
                           .get());
        it.data = choice == 10 ? added : it.data + added;
      } else {
        // A put may start right after the last record. With 3 records, before = 2 and 4 added, one
        // is overwritten and three are appended, which leaves six.
        const std::size_t before = random() % (it.data.size() / it.record_size + 1);
        const int slot = zrmfropn(file.get(), object, update);
        ASSERT_GT(zrmfrput(file.get(), slot, RecordPlace::at(before + 1), bytes_of(added)), 0);
        ASSERT_EQ(zrmfrcls(file.get(), slot), 0);
        it.data.replace(before * it.record_size, added.size(), added);
      }
    }
    EXPECT_GT(model.size(), 63U) << "the directory has grown past one block";
  }
}

TEST_F(Objects, NamesAndWritersFollowTheirRules) {
  const auto file = open(update | Open::truncate);
  const auto create = [&](std::string_view name) {
    return zrmfocrt(file.get(), ObjectType::host_string, 5, ObjectKind::text, 0, name);
  };
  EXPECT_EQ(create("abc"), 1);
  EXPECT_EQ(zrmfosch(file.get(), "ab", ObjectType::host_string), 1);
  EXPECT_EQ(create("abc"), -1);
  EXPECT_EQ(error(), Error::exists);
  EXPECT_EQ(create(""), -1);
  // The type's name list took number 0, which is why abc got 1. Going backward from 1 must not
  // find it.
  EXPECT_EQ(zrmfoget(file.get(), 1, ObjectType::host_string, 5, Direction::backward), -1);
  ObjectAttributes attributes;
  EXPECT_EQ(zrmfoatr(file.get(), 1, attributes), 0);
  EXPECT_EQ(attributes.name, "abc");
  EXPECT_EQ(zrmfomod(file.get(), ObjectType::host_string, Age::latest), attributes.time);

  EXPECT_EQ(zrmfropn(file.get(), 1, Open::write), -1);
  EXPECT_EQ(error(), Error::wrong_kind);
  const auto writer = zrmfsopn(file.get(), 1, Open::write);
  EXPECT_FALSE(zrmfsopn(file.get(), 1, Open::read));
  EXPECT_EQ(error(), Error::no_access);
}

// Parent and child create 100 objects each at the same time, with their own letter as link and
// content. A lost creation shows as a missing number below 200, an overwritten one as content that
// disagrees with its link.
TEST_F(Objects, ProcessesThatShareAFileLoseNothing) {
  open(update | Open::truncate);
  const auto add_objects = [this](char mark) {
    const auto file = open(update | Open::lock_reads);
    for (int i = 0; i < 100; ++i) {
      const int object = zrmfocrt(file.get(), ObjectType::work, mark, ObjectKind::bytes, 0);
      zrfputs(std::string(300, mark), zrmfsopn(file.get(), object, Open::write).get());
    }
  };
  const pid_t child = ::fork();
  add_objects(child == 0 ? 'c' : 'p');
  // The child must not go on to the checks or the fixture's teardown, which belong to the parent.
  if (child == 0) ::_exit(0);
  platform::wait_for_child(child);

  const auto file = open(Open::read);
  for (int object = 0; object < 200; ++object) {
    ObjectAttributes attributes;
    ASSERT_EQ(zrmfoatr(file.get(), object, attributes), 0);
    ASSERT_EQ(contents(file.get(), object), std::string(300, static_cast<char>(attributes.link)));
  }
}

TEST_F(Objects, DamageGivesAnError) {
  write_hundred_records();
  const std::string whole = scratch.read("file");
  const auto patched = [&](std::size_t at, char byte) {
    return std::string(whole).replace(at, 1, 1, byte);
  };
  // Two files are cut short, inside block 4 and after block 1, and one has a wrong header. In
  // block 2, offset 13 is the low byte of the segment's next block: 3 becomes 1, so the chain runs
  // 1, 2, 1. In block 1, offset 10 turns the segment length 936 into 168, and offset 14 turns the
  // data length 924 into 2460, more than a block holds.
  const std::string damaged[] = {whole.substr(0, 5000),  whole.substr(0, 2048),
                                 std::string(2048, 'x'), patched(2048 + 13, 1),  // a loop
                                 patched(1024 + 10, 0),  patched(1024 + 14, 9),
                                 patched(16 + 8, 0x7F),  patched(5, 99)};
  for (const auto& bytes : damaged) {
    scratch.write("file", bytes);
    const auto file = open(Open::read);
    EXPECT_TRUE(!file || zrmfropn(file.get(), 0, Open::read) < 0) << &bytes - damaged;
    EXPECT_EQ(error(), Error::not_a_multi_object_file) << &bytes - damaged;
  }
}

TEST_F(Objects, TheSessionStoreRemovesOnlyWhatItMade) {
  std::string path = scratch.write("precious", "not a store");
  EXPECT_EQ(zrsmopen(api, path, update | Open::create), -1);
  EXPECT_EQ(scratch.read("precious"), "not a store");

  ASSERT_EQ(add_remote_store(api, {"far", "tcp", "/store"}), 0);
  ASSERT_EQ(add_remote_store(api, {"near", "tcp", ""}), 0);
  EXPECT_EQ(remote_stores(api)->at(1).node, "near");
  EXPECT_EQ(zrsmopen(api, path, update), -1);
  EXPECT_EQ(error(), Error::busy);
  EXPECT_EQ(scratch.list("tmp").size(), 1U);
  stop();
  EXPECT_TRUE(scratch.list("tmp").empty());
}

// Block numbers have 16 bits, so 65535 is the last. A block has 1004 bytes left after 20 bytes of
// headers, enough for two of these records, so the last record is number 2 * 65535. Pass 65534 of
// the loop wrote it, with byte 65534 % 251 = 23.
TEST_F(Objects, AScratchStoreGrowsToTheLastBlockAndNoFurther) {
  RecordDescriptor described{.record_size = 500};
  ObjectStreamPointer stream;
  ASSERT_EQ(zrmfxsio(api, nullptr, RecordIo::create | RecordIo::write, described, stream), 0);
  int written = 0;
  while (write_bytes(stream.get(), Bytes(1000, written % 251))) ++written;
  EXPECT_EQ(error(), Error::file_too_big);
  // The writer must be closed before the object can be opened for reading below.
  stream.reset();

  Bytes last(500);
  described.place = RecordPlace::at(2 * 65535);
  EXPECT_EQ(zrmfxrio(api, nullptr, RecordIo::read, last, described), 0);
  EXPECT_EQ(last, Bytes(500, 65534 % 251));
}

TEST_F(Objects, ADroppedBlockIsReadAgain) {
  const auto file = RecordFile::open(api, scratch.write("file", "abcdefgh"), Open::read);
  zrmfits(api, 0);
  const ByteSpan first = zrmfrblk(api, file.slot(), 4, 4, {}, Rereadable::yes);
  const int slot = zrmftblk(api, first);
  // The same address for another block shows that the first block's buffer was reused, so efgh
  // below has to be read from the file again.
  EXPECT_EQ(zrmfrblk(api, file.slot(), 0, 4, {}, Rereadable::yes).data(), first.data());
  EXPECT_EQ(text_of(zrmffblk(api, slot)), "efgh");
  int reserved = 2;
  while (!zrmfablk(api, 0, 0, 4, Rereadable::no).empty()) ++reserved;
  EXPECT_EQ(reserved, 30);
}

TEST_F(Objects, ThePoolWinsRoomBackOnlyAboveItsPins) {
  const auto pool = zrpminit(api, 100, 100);
  PoolId ids[4];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(zrpmastk(pool.get(), 20, ids[i]), 0);
  EXPECT_EQ(ids[2], PoolId{6});
  const void* top = zrpnpstk(pool.get(), ids[2]);
  EXPECT_EQ(zrpnpstk(pool.get(), ids[2]), top);
  EXPECT_EQ(error(), Error::busy);
  EXPECT_EQ(zrpnfstk(pool.get(), ids[1]), 2);
  EXPECT_EQ(zrpnfstk(pool.get(), ids[1]), -1);
  // The room that ids[1] gave up lies beneath the pinned ids[2] and can't be won back yet, so 29
  // bytes don't fit. Once the pin is gone, 52 bytes are free and can be taken in one piece.
  EXPECT_EQ(zrpmastk(pool.get(), 29, ids[3]), pool_full);
  EXPECT_EQ(zrpntstk(pool.get(), top), 0);
  EXPECT_EQ(zrpmsstk(pool.get()), 52U);
  EXPECT_EQ(zrpmastk(pool.get(), 52, ids[3]), 0);
}

using Messages = Objects;

TEST_F(Messages, TheBuiltCatalogIsFoundAlongTheSearchList) {
  zreserr(api, Error::locked, Site{1});
  EXPECT_EQ(zrutge(api, 9999), "unknown system error");
  EXPECT_EQ(error(), Error::locked);
  EXPECT_EQ(zrutgm(api, 114), "#");
  EXPECT_EQ(zrutgm(api, 9999), "352:Unable to access message number 9999\n");
  EXPECT_EQ(error(), Error::missing_item);
}

TEST_F(Messages, AreDecodedAndFormatted) {
  // In the stored text, a backslash before a space or a slash disappears, one before a line end
  // joins the lines, and one before b stays.
  std::map<int, std::string> texts{{2, "%s has\\ %ld\\\n of a\\b\\/\\n"},
                                   {3, std::string(257, 'x')}};
  for (int number = 10; number < 400; ++number) texts[number] = "text " + std::to_string(number);
  ASSERT_EQ(write_message_set(zrmfinit(api, scratch.path("orvex.zrc"), update | Open::create).get(),
                              "defmsg", texts),
            0);

  EXPECT_EQ(formatted(api, zrutgn(api, 2), "it", 7), "it has 7 of a\\b/");
  EXPECT_EQ(zrutgm(api, 3), "Message 3 too big to fit in buffer\n");
  EXPECT_EQ(message_text(api, 1), std::nullopt);
  zrgmfcls(api);
  for (int number = 10; number < 400; ++number) ASSERT_EQ(zrutgm(api, number), texts[number]);
}

}  // namespace
}  // namespace orvex
