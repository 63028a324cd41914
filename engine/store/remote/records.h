// The catalog calls on a remote collection, and the form in which records travel:
//
//   head      "C22i"   id, headers, fields, bytes of all values; the receiver answers with a status
//   header    "422ss"  modification time, text field, flags, name, filter list
//   field     "22b"    length, id, value; from a server also "4", its position
//   trailer   "2"      status; from a server also "4", the record's time
#pragma once

#include "engine/store/catalog/access.h"

namespace orvex {

/// Send and receive a record.
int zrnwcinf(const ZRBOOK& book, const ZRCREC& record);
int zrnrcinf(const ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record);

/// A document's name as this collection's server takes it, and back.
int name_for_server(const ZRBOOK& book, std::string_view name, std::string& sent);
int name_from_server(const ZRBOOK& book, std::string& name);
/// Tells the server which of the two forms that is.
inline Flags<BookFlag> name_form(const ZRBOOK& book) { return book.flags & BookFlag::plain_names; }
/// A header with both its texts in the server's form.
std::optional<ZRCHDR> header_for_server(const ZRBOOK& book, const ZRCHDR& header);

/// With no selection, these two read all of the record.
int read_remote_record(ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record, MoveMode mode,
                       const FieldSelection* selection, Stream& fields);
int find_remote_duplicate(const ZRCATH& cursor, const ZRBOOK& book, const ZRCREC& probe,
                          RecordId start, ZRCREC& found, MoveMode lock,
                          const FieldSelection* selection, Stream& fields);

int write_remote_record(const ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record);
int rewrite_remote_record(ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record, Stream& fields,
                          Flags<Rewrite> options);
int open_remote_definitions(const ZRBOOK& book, Stream& text, std::uint32_t& time, MoveMode lock);

}  // namespace orvex
