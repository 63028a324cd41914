// Result lists: the hits of a search kept in a multi-object file, where later queries can name
// them.
//
// A list is two objects of big-endian words. The index object has the list's id as its link, two
// header records (0 0 0, and 0, the data object's number, 0) and then a `ZRHIT` for each hit.
// The data object, whose records are single words numbered from 1:
//
//   "ZRS" 6   flags (1: made from a query's document list)   close status   collections
//   for each collection: four unused words   first record   hits   unused   most positions
//                        member bits and member mask (16 bits each)
//   for each collection: its hits in document order, then the word 0
//
// A hit, `ZRRESREC`: the document times 256 (or 0x80000000 and then the document), the sort key,
// the number of positions (bit 16: they ascend), and the positions.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/base/handles.h"
#include "engine/base/objects/object_file.h"
#include "engine/search/results/hits.h"

namespace orvex {

/// Creates an empty list and gives its id.
int create_result_list(ZRMF* file);
/// Fills it, and sets the data references of the local hits.
int write_result_list(ZRMF* file, int id, std::span<const ZRBHANDLE> collections, HitList& list);
/// Deletes it.
int zrsrodel(ZRMF* file, int id);

struct StoredHit {
  std::int32_t document;  ///< Without member bits.
  std::vector<PositionRecord> positions;
};

/// Reads one part of a list, in document order. An empty path is the session store.
int read_stored_list(ZRAPIH* api, const std::string& path, int id, ListPart part,
                     std::vector<StoredHit>& hits);

}  // namespace orvex
