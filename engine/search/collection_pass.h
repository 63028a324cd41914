// One pass of a search over one local collection, or over one member of a set.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/search/evaluation/postings.h"
#include "engine/search/open_index.h"
#include "engine/search/time_slice.h"

namespace orvex {

enum class Progress { failed, out_of_time, done };

/// What collecting the hits of a pass is to do, and how far it came.
struct Collecting {
  HitList& list;
  /// How the documents that it reaches are numbered in the search.
  ListPart part;
  /// How many hits may still be added. Reaching a document beyond them cuts the search.
  std::int32_t room;
  bool counts_only;
  bool with_positions;
  /// Where the work stopped short, or `no_document` once it has gone through.
  std::int32_t highest_document;
  std::int32_t added = 0;
  bool cut = false;
};

class CollectionPass {
 public:
  virtual ~CollectionPass() = default;

  /// Adds the matching documents that its rank lets in, or only counts them, until the slice is
  /// over, the room is used up, or all are done. Each pass runs the loop itself, as a common word
  /// goes round it for nearly every document.
  virtual Progress collect(Collecting& work, const TimeSlice& slice) = 0;
  /// About how many documents there are to match at most; 0 when that is not known.
  virtual std::size_t documents() const { return 0; }

  ResultOrder order;
};

struct PassSettings {
  ListPart part;
  std::size_t work_area;
  PostingsBuffers::Spill spill;
  /// The catalog's highest record, above which the postings name no document.
  std::int32_t highest_record = highest_position;
};

/// Parses a query against a collection's files and readies it for evaluation. Null on failure.
std::unique_ptr<CollectionPass> zrsiawat(ZRAPIH* api, OpenIndex& files, std::string_view query,
                                         const PassSettings& settings);

/// For a search without a query: every document of the catalog, a set's members included.
std::unique_ptr<CollectionPass> zrsicbeg(const ZRBOOK& book, std::size_t collection);

}  // namespace orvex
