/*
 * Ends a round: its document count joins the total, or the kept records are written back.
 */
#include "engine/index/job/rounds.h"

namespace orvex {

void RoundRecords::take_effect(RoundsInEffect& effect) {
  effect.documents += std::exchange(documents_, 0);
  kept_.clear();
}

bool RoundRecords::put_back(const IndexRun& run) {
  documents_ = 0;
  if (kept_.empty()) return true;
  auto cursor = run.open_cursor({}, {}, CursorFlag::write);
  if (!cursor) return false;
  for (ZRCREC& record : kept_) {
    if (zrchwr(run.api, *cursor, record) != 0) return run.failed("zrcwrt");
  }
  // After a failed write or open, the records stay kept.
  kept_.clear();
  return zrchcl(run.api, std::move(cursor)) == 0 || run.failed("zrcclose");
}

}  // namespace orvex
