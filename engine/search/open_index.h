// The index files of the collections being searched, kept open from one search to the next.
#pragma once

#include <memory>
#include <vector>

#include "engine/search/query/terms.h"
#include "engine/store/btree/tree.h"
#include "engine/store/collection.h"
#include "engine/store/dictionary/reader.h"

namespace orvex {

/// A dictionary with the postings file that belongs to it, and the B-tree if there is one.
struct OpenIndex {
  ZRBHANDLE collection = ZRBHANDLE::none;
  ZRFATTR dictionary_as_opened;
  std::unique_ptr<ZRDCTRD> dictionary;
  RecordFile postings;
  Offset postings_size = 0;
  std::unique_ptr<ZRYHANDLE> tree;
};

class OpenIndexCache {
 public:
  /// Opens a collection's files, unless those that are open are still the current ones. They stay
  /// valid until the next call. Null on failure.
  OpenIndex* open(const ZRBOOK& book);
  void forget(ZRBHANDLE collection);

 private:
  std::vector<std::unique_ptr<OpenIndex>> entries_;
};

/// The dictionary and the B-tree as a query sees them. Null on failure.
std::unique_ptr<Vocabulary> zrqtdct(OpenIndex& files);
std::unique_ptr<Vocabulary> zrqtdyx(OpenIndex& files);

}  // namespace orvex
