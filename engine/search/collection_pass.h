// One pass of a search over one local collection, or over one member of a set.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/search/evaluation/postings.h"
#include "engine/search/open_index.h"

namespace orvex {

class CollectionPass {
 public:
  virtual ~CollectionPass() = default;

  /// Moves to the next matching document; `no_document` at the end, -1 on failure.
  virtual std::int32_t next() = 0;
  /// Adds that document to a list. False when its rank keeps it out.
  virtual bool record(HitList& list, bool with_positions) = 0;
  /// About how many documents there are to match at most; 0 when that is not known.
  virtual std::size_t documents() const { return 0; }

  ResultOrder order;
};

struct PassSettings {
  ListPart part;
  std::size_t work_area;
  PostingsBuffers::Spill spill;
};

/// Parses a query against a collection's files and readies it for evaluation. Null on failure.
std::unique_ptr<CollectionPass> zrsiawat(ZRAPIH* api, OpenIndex& files, std::string_view query,
                                         const PassSettings& settings);

/// For a search without a query: every document of the catalog, a set's members included.
std::unique_ptr<CollectionPass> zrsicbeg(const ZRBOOK& book, std::size_t collection);

}  // namespace orvex
