// The catalog records that tell an index job what a collection consists of.
//
// The root record names the document directory and keeps the filter list. Usually the job walks it
// and adds the other records itself. In a typed collection it is marked as not to be walked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/store/catalog/access.h"

namespace admin {

/// Calls that give false leave the error in the context. Whenever the work is cut short, the next
/// `update` completes it.
class CollectionRecords {
 public:
  /// `directory` ends in a slash.
  CollectionRecords(orvex::ZRAPIH* api, orvex::ZRBHANDLE collection, std::string directory);

  bool load();
  /// Those of the root record, if there is one that can be trusted.
  std::optional<std::string> filters() const;
  /// Whether the root record cannot be trusted: it has a status that no writer leaves for it, or it
  /// may be among the damaged records that `load` passed over, or it has been lost.
  bool root_may_be_damaged() const { return !root_is_sound_ || (!root_ && passed_damage_); }

  bool update(const std::string& filters);

 private:
  bool write_root(const std::string& filters, bool is_typed);
  bool reconcile(std::vector<orvex::ZRCREC> wanted);
  bool remove(const orvex::ZRCREC& record);

  orvex::ZRAPIH* api_;
  orvex::ZRBHANDLE collection_;
  std::string directory_;
  orvex::CatalogCursor cursor_;
  std::optional<orvex::ZRCREC> root_;
  bool root_is_sound_ = true;
  bool passed_damage_ = false;
};

}  // namespace admin
