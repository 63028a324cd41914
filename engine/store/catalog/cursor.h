// Catalog handles: cursors over the records of a collection that have a wanted status.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/store/catalog/record.h"
#include "engine/store/collection.h"

namespace orvex {

enum class CursorFlag : std::uint16_t {
  write = 0x002,
  read_only = 0x004,  ///< Without it the collection must be open for writing.
  double_fields = 0x008,
  reopen_files = 0x010,  ///< For `zrchro`.
  callers_area = 0x040,  ///< Reads leave out the fields until `zrchsi` has granted room.
  status_only = 0x080,   ///< Reads leave out the fields, and `zrchrd` is refused.
  second_values = 0x100,
};
AVERIN_FLAG_BITS(CursorFlag);
using CursorFlags = Flags<CursorFlag>;

class LentStream;

struct ZRCATH {
  bool reads_fields() const { return !flags.has(CursorFlag::status_only) && has_area; }

  ZRAPIH* api;
  ZRBHANDLE collection = ZRBHANDLE::none;
  StatusBits required;
  StatusBits excluded;
  CursorFlags flags;
  RecordId current = 0;
  std::size_t buffer_size = 0;
  std::size_t value_room = 0;
  bool has_area = true;
  /// The field stream that the caller holds. While there is one, reads and writes are refused.
  LentStream* lent = nullptr;
  ZRNFB* connection = nullptr;
  std::uint32_t remote_cursor = 0;
};

/// Closes a cursor without touching the error state. Use `zrchcl` where the result matters.
struct CursorCloser {
  void operator()(ZRCATH* cursor) const;
};
using CatalogCursor = std::unique_ptr<ZRCATH, CursorCloser>;

/// Opens a cursor, which is one use of the collection. Null on failure.
CatalogCursor zrchop(ZRAPIH* api, ZRBHANDLE collection, StatusBits required, StatusBits excluded,
                     CursorFlags flags);
/// Starts a cursor (or, given null, a new one) afresh with other settings. On failure it is closed.
CatalogCursor zrchro(ZRAPIH* api, ZRBHANDLE collection, CatalogCursor cursor, StatusBits required,
                     StatusBits excluded, CursorFlags flags);
int zrchcl(ZRAPIH* api, CatalogCursor cursor);

/// Moves the cursor and tells where it stands; `Move::to_id` takes the id from `record`. Fails with
/// `end_of_data` past either end, with `record_filtered_out` on an id that does not pass, and with
/// `catalog_inconsistent` at a record passed over whose status no writer leaves.
/// After any failure `record.id` is the id reached, from which the next move goes on.
int zrcrgi(ZRAPIH* api, ZRCATH& cursor, RecordRef& record, MoveMode mode);
/// The same on a pinned local collection. A set whose flag `BookFlag::set` is off for the moment
/// stays in the member that is open, and gives that member's own ids.
int zrcbsget(ZRCATH& cursor, ZRBOOK& book, RecordRef& record, MoveMode mode);

/// Pins a cursor's collection.
inline Pinned<ZRBOOK> zrcfixal(const ZRCATH& cursor, Site who) {
  return {cursor.api, cursor.collection, who};
}

/// Holds the catalog's change lock over a run of writes, which halves their cost. Other writers
/// wait meanwhile, so a catalog in shared mode is left alone.
class BulkChange {
 public:
  explicit BulkChange(const ZRCATH& cursor);
  BulkChange(const BulkChange&) = delete;
  ~BulkChange();

 private:
  std::shared_ptr<ZRCATSTATE> locked_;
  Tenure tenure_ = no_tenure;
};

/// Non-zero when a record with this status does not pass the cursor's filter.
int zrcxstrm(const ZRCATH& cursor, StatusBits status);

/// Deletes a record and frees its slots.
int zrcdel(ZRAPIH* api, ZRCATH& cursor, RecordId id);

/// The memory that the largest record takes under these flags, as remote servers count it.
std::size_t zrcspfix(const ZRBOOK& book, CursorFlags flags);
/// Empties a record for filling, and tells how many bytes its values may have.
int zrchin(ZRAPIH* api, ZRCATH& cursor, ZRCREC& record, std::size_t& value_room);
/// For `CursorFlag::callers_area`: the room that fields need, and granting or withdrawing it.
inline std::size_t zrchgi(ZRAPIH*, const ZRCATH& cursor) { return cursor.value_room; }
int zrchsi(ZRAPIH* api, ZRCATH& cursor, bool room_granted);

}  // namespace orvex
