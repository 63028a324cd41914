// Between a `ZRCREC` and its stored fields.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/store/catalog/field_stream.h"

namespace orvex {

/// Whether the caller's date fields give way to the file's date, and the size is checked first.
enum class WriteKind { whole, rewrite };

/// Stores a record and sets its id and time. One with a header and no date gets its file's.
int zrcofmt(ZRCATSTATE& catalog, ZRCREC& record, WriteKind kind = WriteKind::whole);

/// Reads the record `record.id`, all of it.
int zrcifmt(const std::shared_ptr<ZRCATSTATE>& catalog, ZRCREC& record, MoveMode lock = {});
/// Reads its time and header only. When the selection wants a stream, `fields` is left open before
/// the first of the other fields.
int zrcifmt(const std::shared_ptr<ZRCATSTATE>& catalog, ZRCREC& record,
            const FieldSelection& selection, MoveMode lock, Stream& fields);
/// Appends the fields that are left in a stream to the record whose header came from it.
int read_fields(ZRFILE* fields, ZRCREC& record);

/// How the date among the fields that follow this record's header is counted.
inline DatePositions date_positions_of(const ZRCREC& record) {
  const bool from_file = record.header && record.header->flags.has(HeaderFlag::file_date);
  return from_file ? DatePositions::none : DatePositions::counted;
}

/// The stored form of a document's name: the same bytes, if they fit.
int zrcti(ZRAPIH* api, std::string_view name, std::string& stored);
/// A filter list (to some servers also a name) in the internal character set, and back.
int to_stored_text(ZRAPIH* api, std::string_view text, std::string& stored);
int from_stored_text(ZRAPIH* api, std::string& text);
/// Turns a header as stored into the caller's form.
inline int zrctncs(ZRAPIH* api, ZRCHDR& header) { return from_stored_text(api, header.filters); }

/// A header as stored; nothing when its texts do not fit.
std::optional<ZRCHDR> stored_header(ZRAPIH* api, const ZRCHDR& header);
/// The key under which a record with this stored header is found.
std::string lookup_key(const ZRCHDR& stored, StatusBits status);

}  // namespace orvex
