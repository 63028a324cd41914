// What a round of indexing changes in the catalog before its words take effect.
//
// The word pass writes a changed document's new time and fields into its record while the old
// words are still the searchable ones. Until the round's new pair is in place, the record as it was
// is kept here; should the job fail first, it goes back, so that a record and its document's words
// change together.
#pragma once

#include <vector>

#include "engine/index/job/run.h"

namespace orvex {

class RoundRecords {
 public:
  /// Keeps a record as it was read, before the round rewrites it.
  void keep(const ZRCREC& record) { kept_.push_back(record); }
  /// The round has indexed so many documents, which become searchable when it takes effect.
  void set_documents(int documents) { documents_ = documents; }

  /// The round's new pair is in place.
  void take_effect(RoundsInEffect& effect);
  /// Writes back every record that was kept; false, with the failure logged, when that fails.
  bool put_back(const IndexRun& run);

 private:
  std::vector<ZRCREC> kept_;
  int documents_ = 0;
};

/// The rounds of the job that runs in this context.
inline RoundRecords& round_records(ZRAPIH* api) { return api->state.get<RoundRecords>(); }

}  // namespace orvex
