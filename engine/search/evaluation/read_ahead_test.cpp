// Reading a file ahead on a thread, against the file itself.
#include "engine/search/evaluation/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "tests/support/scratch.h"

namespace orvex {
namespace {

// Gives each test a file of known bytes and a reader that puts it together again, so that a piece
// lost, repeated or overwritten shows as a difference from `contents()`.
class ReadingAhead : public testing::Test {
 protected:
  ReadingAhead() {
    std::mt19937 random(43);
    for (int i = 0; i < file_size; ++i) contents_.push_back(static_cast<char>(random()));
    descriptor_ = ::open(scratch_.write("file", contents_).c_str(), O_RDONLY | O_CLOEXEC);
  }
  // The detached thread may still be reading; it does so from its own duplicate, which this leaves
  // open.
  ~ReadingAhead() override { ::close(descriptor_); }

  // Takes the pieces in order as a reader does, reading itself those left to it and, once the
  // thread is late, all the rest; writes into the room around each. What it took, and how many
  // pieces the thread read and how many it could not.
  struct Taken {
    std::string bytes;
    int read = 0;
    int unread = 0;
  };
  Taken take_all(ReadAhead& ahead, Offset offset, std::size_t piece_size) {
    Taken taken;
    bool alone = false;
    for (std::size_t number = 0; number < ahead.pieces(); ++number) {
      // `take` must not be called again after `late`, so an empty piece stands in from then on.
      const ReadAhead::Piece piece = alone ? ReadAhead::Piece{} : ahead.take(number);
      alone = alone || piece.taken == ReadAhead::Taken::late;
      const Offset at = offset + static_cast<Offset>(number * piece_size);
      std::string bytes;
      if (alone || piece.taken == ReadAhead::Taken::to_read) {
        // Past the end of the file the subtraction wraps to a huge value, so a full piece is asked
        // for and `pread` returns 0, leaving `bytes` empty.
        bytes.resize(std::min<std::size_t>(piece_size, contents_.size() - at));
        bytes.resize(std::max<ssize_t>(0, ::pread(descriptor_, bytes.data(), bytes.size(), at)));
        if (!alone) std::ranges::copy(bytes, piece.bytes.begin());
      } else {
        ++taken.read;
        bytes.assign(reinterpret_cast<const char*>(piece.bytes.data()), piece.bytes.size());
      }
      if (!alone) {
        // Counts also the pieces that the reader claimed before the thread did.
        taken.unread += piece.taken == ReadAhead::Taken::to_read;
        // The rooms of neighbouring slots adjoin without overlapping; if these writes reached
        // another slot's piece, its bytes would compare unequal.
        std::fill_n(piece.bytes.data() - ReadAhead::front_room, ReadAhead::front_room, 0xAA);
        std::fill_n(piece.bytes.data() + piece.bytes.size(), ReadAhead::back_room, 0xBB);
        // Frees the pieces before this one, not this one: after `release_before(5)` the thread may
        // go up to piece 8, which takes the slot of piece 4.
        ahead.release_before(number);
      }
      taken.bytes += bytes;
    }
    return taken;
  }

  static constexpr int file_size = 300000;
  int descriptor_;
  const std::string& contents() const { return contents_; }

 private:
  test::ScratchDirectory scratch_;
  std::string contents_;
};

TEST_F(ReadingAhead, EveryPieceComesInOrderWhoeverReadsIt) {
  for (const std::size_t piece_size : {4096, 4097, 32768}) {
    for (const Offset offset : {0, 5, 100000}) {
      const std::string what =
          "pieces of " + std::to_string(piece_size) + " from " + std::to_string(offset);
      const Offset length = file_size - offset;
      // Who claims a piece first depends on scheduling, so the rounds can divide the work
      // differently.
      for (int round = 0; round < 20; ++round) {
        const auto ahead = ReadAhead::start(descriptor_, offset, length, piece_size);
        ASSERT_TRUE(ahead) << what;
        EXPECT_EQ(ahead->pieces(), (length + piece_size - 1) / piece_size) << what;
        const Taken taken = take_all(*ahead, offset, piece_size);
        ASSERT_EQ(taken.bytes.size(), static_cast<std::size_t>(length)) << what;
        EXPECT_TRUE(taken.bytes == contents().substr(offset)) << what << ", round " << round;
      }
    }
  }
}

TEST_F(ReadingAhead, APieceThatCannotBeReadWholeIsLeftToTheReader) {
  constexpr std::size_t piece_size = 4096;
  constexpr Offset past_the_end = 3 * piece_size + 100;
  for (int round = 0; round < 20; ++round) {
    const auto ahead = ReadAhead::start(descriptor_, 0, file_size + past_the_end, piece_size);
    ASSERT_TRUE(ahead);
    // This is 73. The 312388 bytes asked for make 77 pieces, of which piece 73 finds 992 bytes in
    // the file and 74 to 76 find none.
    const std::size_t whole = file_size / piece_size;
    const Taken taken = take_all(*ahead, 0, piece_size);
    EXPECT_TRUE(taken.bytes == contents());
    EXPECT_LE(taken.read, static_cast<int>(whole));
    // What the file holds of the last pieces is read by the reader, however little it is.
    EXPECT_LE(static_cast<int>(ahead->pieces() - whole), taken.unread + 1);
  }
}

TEST_F(ReadingAhead, EndsWhereverItsReaderStops) {
  // With none taken, the thread can fill the ring's four slots and then wait for room, until the
  // destructor wakes it to stop. Ten go round the ring more than twice.
  for (const std::size_t taken : {0, 1, 2, 10}) {
    for (int round = 0; round < 20; ++round) {
      const auto ahead = ReadAhead::start(descriptor_, 0, file_size, 4096);
      ASSERT_TRUE(ahead);
      for (std::size_t number = 0; number < taken; ++number) {
        const ReadAhead::Piece piece = ahead->take(number);
        if (piece.taken == ReadAhead::Taken::late) break;
        ahead->release_before(number);
      }
    }
  }
}

}  // namespace
}  // namespace orvex
