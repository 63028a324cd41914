/*
 * Checks the streams from outside, mostly by comparing what they deliver with a string or a byte
 * list held in the test. Chains, record files, pipes, container members and memory streams go
 * through the same reading calls, so differences in buffering must not show in the bytes. Many
 * streams are temporaries that live until the end of their statement, so a file written in one
 * statement is flushed and closed before the next one reads it. The integer and zone code tests at
 * the end need no engine, except where they pass through a stream.
 */
#include "engine/base/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "engine/base/file_stream.h"
#include "engine/base/integers.h"
#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

using Streams = test::EngineTest;

// Adds to each byte the number of bytes before it, so its output depends on its position word.
class CountingFilter : public ZRFILE {
 public:
  // Saving at once gives the default tell and seek their words for the still empty buffer, before
  // any fill.
  explicit CountingFilter(Stream inner) : ZRFILE(zrgapih, {}, std::move(inner)) { save_position(); }

  // The count sits above the low byte, which belongs to the default tell and seek: after 3 bytes
  // the word is 3 << 8 = 768. Sums wrap at a byte, so 'a' (97) with 255 bytes before it gives 352
  // - 256 = 96.
  int fill() override {
    if (!zrfbinit(this)) return no_byte;
    std::size_t count = 0;
    // Room is tested before the read; the other order would take a byte from the inner layer and
    // lose it when the buffer is full.
    for (int c; count < buffer.size() && (c = zrfgetc(next.get())) != no_byte;) {
      buffer[count++] = static_cast<std::uint8_t>(c + (position[0] >> 8));
      position[0] += 1 << 8;
    }
    return zrfbchk(this, count);
  }
};

TEST_F(Streams, AChainReadsTheSameBytesAfterSeekingBack) {
  const auto path = scratch.write("text", std::string(700, 'a') + std::string(700, 'b'));
  const Stream chain =
      std::make_unique<CountingFilter>(std::make_unique<CountingFilter>(zrfsopn(api, path)));
  const std::string whole = read_rest(chain.get());
  ASSERT_EQ(whole.size(), 1400U);

  // These starts lie on and beside the edge of a 255-byte buffer, within it, at the last byte and
  // at the end, where nothing is left to read.
  for (const std::size_t start : {0, 10, 255, 256, 1399, 1400}) {
    // The words begin as zeros, which stand for the start of every layer in this chain, and
    // seeking there must also undo the end reached by the last read.
    Position place(zrftsize(chain.get()));
    ASSERT_EQ(zrfseek(chain.get(), place.data()), 0);
    Bytes skipped(start);
    read_bytes(chain.get(), skipped);
    ASSERT_EQ(zrftell(chain.get(), place.data()), 0);
    read_rest(chain.get());
    ASSERT_EQ(zrfseek(chain.get(), place.data()), 0);
    EXPECT_EQ(read_rest(chain.get()), whole.substr(start)) << start;
  }
}

TEST_F(Streams, RandomReadsWritesAndSeeksAgreeWithAString) {
  std::string model(300, '.');
  const int slot = zrrfopen(api, scratch.write("file", model), Open::read | Open::write);
  auto file = zrfsdopn(api, slot, zrflsize(16));
  std::mt19937 random(1);
  for (int step = 0; step < 3000; ++step) {
    std::size_t at = random() % model.size();
    ASSERT_EQ(file->seek_to(at), 0);
    Bytes read(random() % 40);
    // A read near the end comes back short: at 290 of 300 bytes, asking for 39 gives 10. The write
    // that follows must still work, with no seek between.
    read.resize(read_bytes(file.get(), read));
    ASSERT_EQ(text_of(read), model.substr(at, read.size()));
    at += read.size();
    // More than half the steps write nothing, so plain reads get mixed in. A write that passes the
    // end makes both the file and the model longer.
    const std::string written(random() % 2 * (random() % 40), static_cast<char>('a' + step % 26));
    ASSERT_EQ(zrfputs(written, file.get()), 0);
    model.replace(at, written.size(), written);
    ASSERT_EQ(file->offset(), static_cast<Offset>(at + written.size()));
  }
  EXPECT_EQ(zrfclose(std::move(file)), 0);
  EXPECT_EQ(scratch.read("file"), model);
}

TEST_F(Streams, ModesWriteAppendAndReportAFullDevice) {
  const auto path = scratch.write("file", "old");
  zrfputs("one", zrfsopn(api, path, "sw").get());
  zrfputs(" two", zrfsopn(api, path, "A").get());
  EXPECT_EQ(scratch.read("file"), "one two");

  // The device refuses every write for lack of space, but four bytes may just wait in the buffer,
  // so it is the close that has to report the loss.
  Stream full = zrfsopn(api, "/dev/full", "w");
  zrfputs("lost", full.get());
  EXPECT_EQ(zrfclose(std::move(full)), -1);
  EXPECT_EQ(error(), Error::no_space);

  EXPECT_FALSE(zrfsopn(api, "", "r#40"));
  EXPECT_EQ(zrfclose(Stream{}), -301);
}

TEST_F(Streams, AContainerMemberEndsWhereItsHeaderSays) {
  using namespace std::string_literals;
  // The eleven digits before the zero byte are the member's length in octal: 14 is 12, the length
  // of "twelve bytes". The second member says 2, so its "!" must stay unread.
  const std::string first = "A700000000014n\0twelve bytes"s;
  const auto path = scratch.write("box", first + "07" + std::string(63, '0') + "00000000002\0hi!"s);
  auto member = zrfsopn(api, path, "s0");
  const int slot = member->slot();
  EXPECT_EQ(read_rest(member.get()), "twelve bytes");
  // One byte beyond the first member's end, where the container itself still has data; the
  // member's length is the limit, not the file's.
  EXPECT_EQ(member->seek_to(first.size() + 1), -1);
  EXPECT_EQ(error(), Error::end_of_data);
  member.reset();
  EXPECT_GE(zrrftofd(api, slot), 0) << "the container stays open for the next member";

  // The number after "s" is the offset of a member's header. The second header begins where the
  // first member's bytes end, and offset 1 is no header at all.
  EXPECT_EQ(read_rest(zrfsopn(api, path, "s" + std::to_string(first.size())).get()), "hi");
  EXPECT_FALSE(zrfsopn(api, path, "s1"));
  EXPECT_EQ(error(), Error::wrong_kind);
}

// Bytes that come after the stream has taken all there was: a file gives them only after a seek,
// since its short read was its end, and a pipe gives them as they come.
TEST_F(Streams, AShortReadEndsAFileUntilASeekButNotAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const auto path = scratch.write("file", "first");
  struct {
    const char* what;
    FileStreamPointer stream;
    int later;
    std::string before_seek;
  } cases[] = {{"file", zrfsopn(api, path), ::open(path.c_str(), O_WRONLY | O_APPEND), ""},
               {"pipe", zrfsfini(api, zrrfdtor(api, ends[0])), ends[1], " more"}};
  ASSERT_EQ(::write(ends[1], "first", 5), 5);
  for (auto& [what, stream, later, before_seek] : cases) {
    std::string taken;
    // Exactly five single reads take what is there without asking for more, which on a pipe with
    // an open writer would wait.
    for (int i = 0; i < 5; ++i) taken += static_cast<char>(zrfgetc(stream.get()));
    EXPECT_EQ(taken, "first") << what;
    ASSERT_EQ(::write(later, " more", 5), 5);
    // A pipe ends only when its last writer is closed; without this `read_rest` would wait
    // forever.
    ASSERT_EQ(::close(later), 0);
    EXPECT_EQ(read_rest(stream.get()), before_seek) << what;
  }
  ASSERT_EQ(cases[0].stream->seek_to(5), 0);
  EXPECT_EQ(read_rest(cases[0].stream.get()), " more");
}

TEST_F(Streams, AMemoryStreamDeliversAnyLength) {
  const std::string text(100000, 'x');
  EXPECT_EQ(read_rest(zrfstro(api, text).get()), text);
  EXPECT_EQ(zrfgetc(zrfstro(api, "").get()), no_byte);
}

TEST_F(Streams, VarIntsChangeWidthAtEachBoundary) {
  // Two bytes hold 0x80 | value >> 8 and the low byte; three begin with 0xC0 | value >> 16, so
  // 16384 (0x4000) is C0 40 00. From 3670016 (0x380000) on, and for -9, 0xFF comes before the
  // whole value in four bytes.
  const std::pair<std::int32_t, Bytes> cases[] = {{127, {0x7F}},
                                                  {128, {0x80, 0x80}},
                                                  {16383, {0xBF, 0xFF}},
                                                  {16384, {0xC0, 0x40, 0x00}},
                                                  {3670015, {0xF7, 0xFF, 0xFF}},
                                                  {3670016, {0xFF, 0x00, 0x38, 0x00, 0x00}},
                                                  {-9, {0xFF, 0xFF, 0xFF, 0xFF, 0xF7}}};
  for (const auto& [value, bytes] : cases) {
    zrihlout(zrfsopn(api, scratch.path("n"), "w").get(), value);
    EXPECT_EQ(scratch.read("n"), text_of(bytes));
    EXPECT_EQ(zrihlin(zrfmemo(api, bytes).get()), value);
    // Without its last byte a number reads as -1, and so does the one-byte form, which then leaves
    // an empty stream.
    EXPECT_EQ(zrihlin(zrfmemo(api, ByteView(bytes).first(bytes.size() - 1)).get()), -1);
  }
  EXPECT_EQ(zrihlin(zrfmemo(api, Bytes{0xFC}).get()), -4);
}

TEST(VarInts, DecodingWhereTheLongestFitsAgreesWithDecoding) {
  for (int first = 0; first < 256; ++first) {
    for (const std::uint8_t second : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      const Bytes bytes = {static_cast<std::uint8_t>(first), second, 0x12, 0x34, 0x56};
      const std::uint8_t* in_room = bytes.data();
      const std::uint8_t* exact = bytes.data();
      EXPECT_EQ(ZRVARINT::decode_in_room(in_room), ZRVARINT::decode(exact))
          << first << ' ' << +second;
      // The pointers must agree too: a right value with a wrong length would spoil whatever is
      // decoded next.
      EXPECT_EQ(in_room, exact) << first << ' ' << +second;
    }
  }
}

TEST(VarInts, EveryNumberOfOneByteOrTwoHasItsForm) {
  for (std::int32_t value = 0; value < 0x4000; ++value) {
    // For example, 300 is 0x12C and becomes 0x81, 0x2C.
    const Bytes wanted = value < 0x80 ? Bytes{static_cast<std::uint8_t>(value)}
                                      : Bytes{static_cast<std::uint8_t>(0x80 | value >> 8),
                                              static_cast<std::uint8_t>(value & 0xFF)};
    std::array<std::uint8_t, ZRVARINT::longest> out{};
    ASSERT_EQ(Bytes(out.begin(), out.begin() + zruhso(out.data(), value)), wanted) << value;
  }
}

// Each code byte runs from 2 to 0xFE, which is 253 values, so the zone is (first - 2) * 253 +
// second: {3, 2} is 253 + 2 = 255, and {0xFE, 0xFE} is 252 * 253 + 254 = 64010.
TEST(ZoneCodes, AvoidTheBytesThatKeysReserve) {
  const std::pair<std::uint16_t, ZoneCode> cases[] = {
      {2, {2, 2}}, {254, {2, 0xFE}}, {255, {3, 2}}, {64010, {0xFE, 0xFE}}};
  for (const auto& [zone, code] : cases) {
    EXPECT_EQ(zruztc(zone), code);
    EXPECT_EQ(zructz(code), zone);
  }
}

}  // namespace
}  // namespace orvex
