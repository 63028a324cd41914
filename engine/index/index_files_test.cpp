// How the files of an index are written.
#include "engine/index/index_files.h"

#include <gmock/gmock.h>

#include "engine/base/file_system.h"
#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

using BulkStreams = test::EngineTest;

// Five writes of one megabyte from offset 4096 should give two requests of two megabytes, and by
// the return of write_through a last one for the remaining megabyte.
TEST_F(BulkStreams, AskForTheWritebackOfWhatTheyWroteInPiecesAndOfTheLastWhenToldTo) {
  struct Recording : FileSystem {
    int start_writeback(int fd, off_t offset, off_t length) override {
      ranges.emplace_back(offset, length);
      // Passes the request on, so that the stream gets the result of the real call.
      return FileSystem::start_writeback(fd, offset, length);
    }
    std::vector<std::pair<off_t, off_t>> ranges;
  };
  constexpr off_t megabyte = 1 << 20;
  const Bytes megabyte_of_bytes(megabyte, 'x');
  for (const auto writeback : {BulkStream::Writeback::early, BulkStream::Writeback::when_synced}) {
    // A new recorder for each mode starts with no ranges, so the second mode cannot see requests
    // of the first.
    auto& recording =
        static_cast<Recording&>(api->state.install<FileSystem>(std::make_unique<Recording>()));
    const RecordFile file = create_file(api, scratch.path("postings"));
    BulkStream stream(file, 4096, BulkStream::default_buffer_size, writeback);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(write_bytes(&stream, megabyte_of_bytes));
    ASSERT_TRUE(stream.write_through());
    // The size includes the 4096 bytes before the stream's start: 4096 + 5 * 1048576 = 5246976.
    EXPECT_EQ(file.size(), 4096 + 5 * megabyte);
    if (writeback == BulkStream::Writeback::early) {
      EXPECT_THAT(recording.ranges,
                  ElementsAre(Pair(4096, 2 * megabyte), Pair(4096 + 2 * megabyte, 2 * megabyte),
                              Pair(4096 + 4 * megabyte, megabyte)));
    } else {
      EXPECT_THAT(recording.ranges, IsEmpty());
    }
  }
}

}  // namespace
}  // namespace orvex
