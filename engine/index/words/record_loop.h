// The loop of the word pass over the records that wait to be indexed or removed.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/index/words/sort_stage.h"
#include "engine/store/text/text_machine.h"

namespace orvex {

/// An update takes no more removals than this; the rest wait for the next round.
inline constexpr int most_removals = 65536;

struct WordCounts {
  int indexed = 0;
  int removed = 0;
  int skipped = 0;
  /// Those of removed documents, and those of the old words of changed ones.
  int removals_queued = 0;
  std::int64_t bytes = 0;
};

/// Feeds the sort stage until no record waits, the limit is reached or the disk would fill up.
/// Nothing after a failure or an interruption.
std::optional<WordCounts> index_waiting_records(const IndexRun& run, ZRIVM& machine,
                                                SortStage& sort, std::int64_t word_data_limit,
                                                std::optional<FreeSpace>& space);

}  // namespace orvex
