/*
 * Merges the sorted segments of one file into fewer, longer ones in another. Each group gets one
 * reader per segment, and a heap of them finds the input whose current entry sorts lowest. That
 * input is taken off, copied for as long as it stays lowest, and put back at its new entry. The
 * pass follows the links from segment to segment and gives 0 unless it met a check entry.
 */
#include "engine/index/words/segment_merge.h"

#include <algorithm>
#include <deque>
#include <queue>

namespace orvex {
namespace {

constexpr Site merge_site{1254};
constexpr std::size_t widest_merge = 100;
constexpr std::size_t smallest_buffer = 1024;
/// What an input takes besides its buffer.
constexpr std::size_t input_overhead = 512;

/// The order of the heap, whose top is the input with the lowest entry.
struct Later {
  bool operator()(const SegmentReader* a, const SegmentReader* b) const {
    const int order = a->key().compare(b->key());
    return order != 0 ? order > 0 : a->at() > b->at();
  }
};
using Inputs = std::priority_queue<SegmentReader*, std::vector<SegmentReader*>, Later>;

class MergePass {
 public:
  MergePass(const IndexRun& run, const RecordFile& output) : run_(run), out_(output, run.log) {}

  bool merge_group(Inputs inputs) {
    out_.zriomopn();
    // The end key sorts last, so once it is on top, no input has an entry left.
    while (inputs.top()->key() != segment_end_key) {
      SegmentReader* lowest = inputs.top();
      // A reader must be off the heap while it advances, since its entry decides its place there.
      inputs.pop();
      if (run_.interrupted() || !copy_run(*lowest, inputs.empty() ? nullptr : inputs.top()))
        return false;
      inputs.push(lowest);
    }
    return out_.zriomseg();
  }

  bool check_entry_seen() const { return check_entry_seen_; }

 private:
  /// Copies an input's entries for as long as they have one key and no other input has a lower one.
  /// Segments mostly hold different documents, so the heap is seldom needed.
  bool copy_run(SegmentReader& input, const SegmentReader* runner_up) {
    const bool contested = runner_up && runner_up->key() == input.key();
    const Occurrence bound =
        contested ? runner_up->at() : Occurrence{no_document, highest_position};
    // Equal entries of two inputs are noted only for words, and both are written all the same.
    if (contested && input.at() == bound && is_word(input.key()) &&
        !input.key().starts_with(value_word)) {
      run_.log.note(IndexMessage::duplicate_entry, input.key(), bound.document, bound.position);
    }
    // The end key cannot set this, as `merge_group` stops before copying it.
    check_entry_seen_ = check_entry_seen_ || input.key().starts_with(KeyForm::end_mark);
    out_.zriomput(input.key(), input.at());
    for (;;) {
      input.read_run(bound, [this](Occurrence at, bool new_document) {
        out_.put_next(at, new_document);
        return true;
      });
      const SegmentReader::Step step = input.zriimget();
      if (step != SegmentReader::Step::same_key || !(input.at() < bound))
        return step != SegmentReader::Step::failed;
      out_.put(input.at());
    }
  }

  const IndexRun& run_;
  SegmentWriter out_;
  bool check_entry_seen_ = false;
};

}  // namespace

// At 1536 bytes an input, 30000 bytes allow 19. Even the smallest memory gives 2, since merging
// one at a time would not lessen the segments.
int merge_width(std::size_t memory) {
  return static_cast<int>(
      std::clamp<std::size_t>(memory / (smallest_buffer + input_overhead), 2, widest_merge));
}

int zrimmrg(const IndexRun& run, const RecordFile& input, int segments, const RecordFile& output,
            std::size_t memory) {
  const int width = std::min(merge_width(memory), segments);
  const std::size_t buffer_size =
      std::clamp(memory / width, smallest_buffer, BulkStream::default_buffer_size);
  std::deque<SegmentReader> readers;
  while (std::ssize(readers) < width) readers.emplace_back(input, run.log, buffer_size);

  MergePass pass(run, output);
  int written = 0;
  // With a width of 100, 250 segments go in groups of 100, 100 and 50, so 3 are written.
  for (Offset next = 0; segments > 0; ++written) {
    Inputs inputs;
    for (auto reader = readers.begin(); reader != readers.end() && segments > 0;
         ++reader, --segments) {
      if (!reader->zriimseg(next)) return 0;
      next = reader->next_segment();
      inputs.push(&*reader);
    }
    if (!pass.merge_group(std::move(inputs))) return 0;
  }
  if (pass.check_entry_seen()) return written;
  run.log.print("%s: zrimmrg: no check record\n", run.log.program());
  zreserr(run.api, Error::index_damaged, merge_site);
  return 0;
}

}  // namespace orvex
