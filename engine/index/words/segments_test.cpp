#include "engine/index/words/segments.h"

#include <gmock/gmock.h>

#include <random>

#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

class Segments : public test::EngineTest {
 protected:
  /// The bytes of a segment of one key, its occurrences put one by one or as a run.
  std::string written(std::span<const Occurrence> run, bool as_run, bool* succeeded = nullptr) {
    const std::string path = scratch.path(as_run ? "run" : "single");
    const RecordFile file = create_file(api, path);
    {
      SegmentWriter writer(file, log);
      writer.zriomopn();
      writer.zriomput("\x20WORD", run.front());
      if (as_run) {
        writer.put_all(run.subspan(1));
      } else {
        for (const Occurrence at : run.subspan(1)) writer.put(at);
      }
      const bool closed = writer.zriomseg();
      if (succeeded) *succeeded = closed;
    }
    return scratch.read(as_run ? "run" : "single");
  }

  IndexLog log{api, "test"};
};

TEST_F(Segments, PutARunAsEachOfItsOccurrences) {
  std::mt19937 random(5);
  // Long enough to fill the stream's buffer several times, with numbers of every length.
  std::vector<Occurrence> run{{1, 0}};
  for (int i = 0; i < 120000; ++i) {
    const int kind = static_cast<int>(random() % 8);
    Occurrence next = run.back();
    if (kind == 0) next = {next.document + 1 + static_cast<int>(random() % 70000), 0};
    next.position += kind == 1 ? static_cast<int>(random() % 20000000) : kind == 2 ? 0 : kind;
    run.push_back(next);
  }
  const std::string single = written(run, false);
  EXPECT_GT(single.size(), 3 * BulkStream::default_buffer_size);
  EXPECT_TRUE(written(run, true) == single);
}

TEST_F(Segments, ReportAnOccurrenceOutOfOrderInARunAsAlone) {
  const std::vector<std::vector<Occurrence>> cases = {
      {{1, 5}, {1, 9}, {1, 7}, {2, 0}}, {{3, 5}, {4, 1}, {2, 8}}, {{1, 5}, {1, 5}, {1, 6}}};
  for (const auto& run : cases) {
    bool single_closed = false;
    bool run_closed = false;
    const std::string single = written(run, false, &single_closed);
    EXPECT_EQ(written(run, true, &run_closed), single) << run.size();
    EXPECT_EQ(run_closed, single_closed) << run.size();
  }
}

}  // namespace
}  // namespace orvex
