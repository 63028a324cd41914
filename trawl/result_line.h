// The result line, by which a hit travels to the search server and on to its client:
//
//   collection BEL title BEL path BEL synopsis BEL file time BEL weight BEL type flags LF
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/catalog/record.h"

namespace trawl {

/// The collections of the documentation product, whose records name their documents differently.
class ProductCollections {
 public:
  /// Reads the lines "# name" at the head of $AVERINHOME/text/quillon.cfg, if there is one.
  static ProductCollections read_ql_config();
  bool is_ql_coll(std::string_view name) const;

 private:
  std::vector<std::string> names_;
};

struct HitSource {
  std::string_view collection;
  bool is_product;
};

/// Appends a hit's line. A record of the documentation product that names no document has none.
void print_catalog_entry(const orvex::ZRCREC& record, HitSource source, std::int32_t weight,
                         std::string& out);

}  // namespace trawl
