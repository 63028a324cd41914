// Reading, writing and finding records through a cursor, local or remote.
#pragma once

#include <cstdint>

#include "engine/store/catalog/cursor.h"
#include "engine/store/catalog/field_stream.h"

namespace orvex {

/// Moves the cursor and reads the record there; `Move::to_id` takes the id from the record. After
/// a failure `record.id` is the id reached.
int zrchrd(ZRAPIH* api, ZRCATH& cursor, ZRCREC& record, MoveMode mode);

/// As `zrchrd`, but reads only the time and the header. When the selection wants a stream, `fields`
/// delivers the rest through `zrcdgnxt`; it must be closed before the next read, write or delete.
int zrcsread(ZRAPIH* api, ZRCATH& cursor, Stream& fields, ZRCREC& record, MoveMode mode,
             const FieldSelection& selection);

/// Writes a record under its id, or under a new one when that is 0. The cursor stays where it is.
int zrchwr(ZRAPIH* api, ZRCATH& cursor, ZRCREC& record);

/// Sets the status of the record that the cursor stands on.
int zrcrsi(ZRAPIH* api, ZRCATH& cursor, StatusBits status);

/// Looks, from the id `start` up, for a record of the same document as the probe: 1 with it in
/// `found`; 0; or -1. A probe of a directory also finds one above or below it. Without a stream
/// `found` has its fields, if the cursor reads fields. The cursor stays where it is.
int zrcssdup(ZRAPIH* api, ZRCATH& cursor, Stream& fields, const ZRCREC& probe, RecordId start,
             ZRCREC& found, MoveMode lock = {}, const FieldSelection& selection = header_only);

enum class Rewrite : std::uint16_t {
  add_fields = 0x01,  ///< After the stored fields of the same id, not in their place.
  want_stream = 0x02,
  replace_header = 0x04,
};
AVERIN_FLAG_BITS(Rewrite);

/// Merges the record's fields into the stored record `record.id`, which takes `record.status`.
/// With `want_stream` it then reads the record as `zrcsread` does.
int zrcsrwrt(ZRAPIH* api, ZRCATH& cursor, ZRCREC& record, Stream& fields, Flags<Rewrite> options);

/// Binds a field stream, if there is one, to the cursor that hands it out.
void zrcsapi(ZRCATH& cursor, const Stream& fields);
/// Has the record `id` followed up in the vocabulary B-tree as soon as the stream that the cursor
/// has handed out is closed.
int zrcswapi(ZRCATH& cursor, RecordId id, Flags<FollowUp> steps);

/// Opens the text of a collection's field definitions and tells when it was written. Fails with
/// `document_unreadable` when there are none.
int zrbdtrd(ZRAPIH* api, ZRBOOK& book, Stream& text, std::uint32_t& time, MoveMode lock = {});
int zrdtrd(ZRAPIH* api, ZRBHANDLE collection, Stream& text, std::uint32_t& time,
           MoveMode lock = {});

}  // namespace orvex
