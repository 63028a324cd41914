// What the update pass and the vocabulary merge have in common: merging the old pair with something
// new, and bringing the catalog in line afterwards.
#pragma once

#include <functional>
#include <optional>

#include "engine/index/update/old_pair.h"
#include "engine/index/update/pair_writer.h"

namespace orvex {

/// Writes the new pair, with `merge` supplying its terms, and builds its block index. Unless the
/// result is `done`, the new files are gone or kept only for inspection.
PassResult zrisnew(const IndexRun& run, const std::function<bool(ZRDCTWR&)>& merge);

/// Copies the rest of a term from a source: anything with `key`, `at` and `next` as `OldPair` has.
template <typename Source>
void copy_term(Source& source, ZRDCTWR& writer) {
  writer.zriocnd(source.key(), source.at());
  while (source.next()) writer.add(source.at());
}

/// After the new pair is in place: of the records with the status `applied`, deletes the removed
/// ones and marks the others as indexed. Tells whether other records still wait; nothing on
/// failure.
std::optional<bool> zrixupdc(const IndexRun& run, RecordStatus applied);

}  // namespace orvex
