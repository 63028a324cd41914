// The record operations of a catalog, on whole encoded records.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/record_file.h"
#include "engine/store/catalog/record.h"

namespace orvex {

struct ZRCATSTATE;

/// What a driver is given to store.
struct EncodedRecord {
  ByteView bytes;
  std::size_t field_count = 0;
  bool has_header = false;
  /// Without one the record keeps the key hash that it has.
  std::optional<std::string> key;
};

/// This class is the driver of the single-file form, which has no record operations. The rows of
/// the method switch call them:
///
///                 get       put       read    write   step      release   remove   find
///   two files     zrcdsget  zrcdsput  zrcdrd  zrcdwr  zrcdncid  zrcdflsh  zrcddel  zrcdfind
///   single file   zrcssget  zrcssput  zrcsrd  zrcswr  zrcsncid  zrcsflsh
class CatalogDriver {
 public:
  explicit CatalogDriver(ZRCATSTATE& catalog);
  virtual ~CatalogDriver() = default;

  /// Fills in the status of `record.id`, locking its entry as `mode` asks.
  virtual int get(RecordRef& record, MoveMode mode);
  /// Sets a record's status.
  virtual int put(RecordRef record);
  /// As `get`, with the data bytes of the record's slots.
  virtual int read(RecordRef& record, MoveMode mode, Bytes& bytes);
  /// Stores a record; id 0 takes the next one.
  virtual int write(RecordRef& record, const EncodedRecord& encoded);
  /// The same for the catalog's own record, which has no id and holds the field definitions.
  virtual int read_own(MoveMode mode, Bytes& bytes);
  virtual int write_own(const EncodedRecord& encoded);
  virtual int remove(RecordId id);

  /// Moves `record` up to the next one that may have this key: 1; 0 when there is none; -1.
  virtual int find(std::string_view key, RecordRef& record);
  /// Steps an id by `Move::next`, `Move::previous`, `move_to_first` or `move_to_last`.
  /// 0; 1 when it has passed an end; -1.
  virtual int step(RecordId& id, MoveMode mode);
  /// The highest record id, or -1.
  virtual RecordId count();
  /// The bytes of the index file, or -1.
  virtual Offset index_size() { return 0; }

  /// Releases the locks that reads have left. Changes are never held back, so none is written.
  virtual int release() { return 0; }
  /// Keeps the entry of `id` locked against other processes until `let_go`, across the operations
  /// that would release it. Id 0, or one without an entry yet, holds the entry that the next write
  /// stores.
  virtual int hold(RecordId) { return 0; }
  virtual int let_go() { return 0; }
  /// Makes the next operation read its index entry from the file.
  virtual void forget_entries() {}
  virtual int sync() { return 0; }
  virtual void start_writeback() {}
  virtual int close() { return 0; }

 protected:
  ZRCATSTATE& catalog_;
  ZRAPIH* api_;
};

/// The driver of the two-file form; null when the index file is not one.
std::unique_ptr<CatalogDriver> make_indexed_driver(ZRCATSTATE& catalog, RecordFile index);

}  // namespace orvex
