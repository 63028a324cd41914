/*
 * Moves records between the caller and a server's cursor. A record goes in two steps either way:
 * first its id, counts and total size, then, once the receiver has accepted these, its header,
 * fields and status. zrnwcinf sends a record in this way for the calls that write, and zrnrcinf
 * takes one in for those that read or look for a duplicate, and for a rewrite that wants a stream.
 * Headers and names change form at this border, as the book's name_form requires. Definitions come
 * as a stream of their own, without a record.
 */
#include "engine/store/remote/records.h"

#include <limits>

#include "engine/store/catalog/codec.h"
#include "engine/store/remote/remote_stream.h"

namespace orvex {
namespace {

constexpr Site receive_site{246};
constexpr Site send_site{248};
constexpr Site definitions_site{1610};

constexpr std::size_t largest_word = std::numeric_limits<std::uint16_t>::max();

// Sizes are reckoned with one more byte for each value that is not binary: 10 bytes of text count
// as 11, 10 binary bytes as 10. The length sent with a field leaves that byte out.
std::size_t room_for(FieldId id, std::size_t length) {
  return length + (id == field::binary ? 0 : 1);
}

// Checked before a request begins, since one that has begun cannot be taken back.
int check_sendable(const ZRBOOK& book, const ZRCREC& record) {
  if (record.header && !header_for_server(book, *record.header)) return -1;
  std::size_t bytes = 0;
  for (const ZRCFLD& entry : record.fields) bytes += room_for(entry.id, entry.value.size());
  // The total travels as a 2-byte number, so 65535 still fits and 65536 would arrive as 0.
  return bytes > largest_word ? fail(book.api, Error::value_does_not_fit, send_site) : 0;
}

// Completes a request with the stream flag and what goes with it.
int send_selection(ZRAPIH* api, ZRNFB* link, const FieldSelection* selection) {
  // The format has no n, so this also sends off the request that the caller left open.
  if (!selection) return zrnprntf(api, link, "i", false);
  if (zrnprntf(api, link, "niii", true, selection->kind, selection->ids.size()) != 0) return -1;
  for (const FieldId id : selection->ids) {
    if (zrnprntf(api, link, "n2", id) != 0) return -1;
  }
  return zrnprntf(api, link, "");
}

int receive_header(const ZRBOOK& book, ZRCHDR& header) {
  if (zrnscanf(book.api, book.connection, "422ss", header.modified, header.text_field, header.flags,
               BoundedText{header.name, longest_header_text},
               BoundedText{header.filters, longest_header_text}) != 0) {
    return -1;
  }
  const bool usable = name_from_server(book, header.name) == 0 && zrctncs(book.api, header) == 0;
  // The rest of the record is still to come, so a header that cannot be used leaves no way to go
  // on.
  return usable ? 0 : break_off(book.api, book.connection);
}

int receive_field(ZRAPIH* api, ZRNFB* link, ZRCFLD& entry, std::size_t& room) {
  std::uint16_t length = 0;
  if (zrnscanf(api, link, "22", length, entry.id) != 0) return -1;
  // Tested before the value is given its size, so the announced total bounds what is allocated and
  // room cannot wrap. With 20 left, a text of 10 leaves 9; another of 9 needs 10 and is refused.
  if (room_for(entry.id, length) > room) return break_off(api, link);
  room -= room_for(entry.id, length);
  entry.value.resize(length);
  const ByteSpan value(reinterpret_cast<std::uint8_t*>(entry.value.data()), length);
  return zrnscanf(api, link, "b4", value, entry.position);
}

int receive_record_and_stream(const ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record,
                              bool stream_follows, Stream& fields) {
  if (zrnrcinf(cursor, book, record) != 0) return -1;
  return stream_follows ? zrnrfb(book.api, book.connection, fields) : 0;
}

}  // namespace

int name_for_server(const ZRBOOK& book, std::string_view name, std::string& sent) {
  return name_form(book).empty() ? zrcti(book.api, name, sent)
                                 : to_stored_text(book.api, name, sent);
}

int name_from_server(const ZRBOOK& book, std::string& name) {
  return name_form(book).empty() ? 0 : from_stored_text(book.api, name);
}

std::optional<ZRCHDR> header_for_server(const ZRBOOK& book, const ZRCHDR& header) {
  auto sent = stored_header(book.api, header);
  return sent && name_for_server(book, header.name, sent->name) == 0 ? sent : std::nullopt;
}

// Announces the record, waits for the server's consent and then sends the contents. The loop that
// counts and the one that sends must pass over the same entries, or the announced count and size
// would be wrong.
int zrnwcinf(const ZRBOOK& book, const ZRCREC& record) {
  ZRAPIH* api = book.api;
  ZRNFB* link = book.connection;
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (const ZRCFLD& entry : record.fields) {
    if (entry.id == field::end) continue;
    ++count;
    bytes += room_for(entry.id, entry.value.size());
  }
  if (ask_server(api, link, "C22i", record.id, record.header.has_value(), count, bytes) < 0)
    return -1;
  if (record.header) {
    const auto header = header_for_server(book, *record.header);
    if (!header || zrnprntf(api, link, "n422ss", header->modified, header->text_field,
                            header->flags, header->name, header->filters) != 0) {
      return -1;
    }
  }
  for (const ZRCFLD& entry : record.fields) {
    if (entry.id == field::end) continue;
    if (zrnprntf(api, link, "n22b", entry.value.size(), entry.id, bytes_of(entry.value))) return -1;
  }
  return zrnprntf(api, link, "2", record.status);
}

int zrnrcinf(const ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record) {
  ZRAPIH* api = book.api;
  ZRNFB* link = book.connection;
  // Filled in place of record, which therefore stays unchanged if anything fails.
  ZRCREC received;
  std::uint16_t headers = 0;
  std::uint16_t count = 0;
  std::uint16_t bytes = 0;
  if (zrnscanf(api, link, "C222", received.id, headers, count, bytes) != 0) return -1;
  if (headers > 1) return break_off(api, link);
  if (count > 0 && !cursor.has_area && !cursor.flags.has(CursorFlag::status_only)) {
    // The error is raised first because e sends the one in the context. The refusal takes the
    // place of the reply_ok below, so the server is not left waiting for an answer.
    zreserr(api, Error::too_long, receive_site);
    zrnprntf(api, link, "2e", reply_failed);
    return -1;
  }
  if (zrnprntf(api, link, "2", reply_ok) != 0) return -1;
  if (headers == 1 && receive_header(book, received.header.emplace()) != 0) return -1;
  for (std::size_t room = bytes; received.fields.size() < count;) {
    if (receive_field(api, link, received.fields.emplace_back(), room) != 0) return -1;
  }
  if (zrnscanf(api, link, "24", received.status, received.time) != 0) return -1;
  record = std::move(received);
  return 0;
}

int read_remote_record(ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record, MoveMode mode,
                       const FieldSelection* selection, Stream& fields) {
  ZRAPIH* api = book.api;
  ZRNFB* link = book.connection;
  if (zrnprntf(api, link, "n24Cii", Request::read_record, cursor.remote_cursor,
               mode.has(Move::to_id) ? record.id : 0, mode, name_form(book)) != 0 ||
      send_selection(api, link, selection) != 0 ||
      zrnscanf(api, link, "C2", record.id, record.status) != 0) {
    return -1;
  }
  // Id and status come ahead of the reply's status word, so the cursor moves to this record even
  // if reading it then fails.
  cursor.current = record.id;
  if (receive_status(api, link) < 0) return -1;
  return receive_record_and_stream(cursor, book, record, selection != nullptr, fields);
}

// Gives 1 when a duplicate was found, 0 when not and -1 on failure. The probe must have a header.
int find_remote_duplicate(const ZRCATH& cursor, const ZRBOOK& book, const ZRCREC& probe,
                          RecordId start, ZRCREC& found, MoveMode lock,
                          const FieldSelection* selection, Stream& fields) {
  ZRAPIH* api = book.api;
  ZRNFB* link = book.connection;
  const auto header = header_for_server(book, *probe.header);
  // The flag sent and the stream awaited at the end both follow from this pointer, so they agree.
  if (selection && !selection->wants_stream()) selection = nullptr;
  std::int32_t exists = 0;
  if (!header ||
      zrnprntf(api, link, "n24ss2Cii", Request::find_duplicate, cursor.remote_cursor, header->name,
               header->filters, probe.status, start, lock, name_form(book)) != 0 ||
      send_selection(api, link, selection) != 0 || receive_status(api, link) < 0 ||
      zrnscanf(api, link, "i", exists) != 0) {
    return -1;
  }
  if (!exists) return 0;
  return receive_record_and_stream(cursor, book, found, selection != nullptr, fields) == 0 ? 1 : -1;
}

// The server answers twice: once to the announcement within zrnwcinf, and once after the contents.
// The id that goes into the record follows the second answer.
int write_remote_record(const ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record) {
  constexpr int no_stream = 0;
  if (check_sendable(book, record) != 0 ||
      zrnprntf(book.api, book.connection, "n24ii", Request::write_record, cursor.remote_cursor,
               name_form(book), no_stream) != 0 ||
      zrnwcinf(book, record) != 0 || receive_status(book.api, book.connection) < 0) {
    return -1;
  }
  return zrnscanf(book.api, book.connection, "C", record.id);
}

int rewrite_remote_record(ZRCATH& cursor, const ZRBOOK& book, ZRCREC& record, Stream& fields,
                          Flags<Rewrite> options) {
  if (check_sendable(book, record) != 0 ||
      zrnprntf(book.api, book.connection, "n24ii", Request::rewrite_record, cursor.remote_cursor,
               name_form(book), options) != 0 ||
      zrnwcinf(book, record) != 0 || receive_status(book.api, book.connection) < 0) {
    return -1;
  }
  if (!options.has(Rewrite::want_stream)) return 0;
  Stream opened;
  if (receive_record_and_stream(cursor, book, record, true, opened) != 0) return -1;
  zrcsapi(cursor, opened);
  fields = std::move(opened);
  return 0;
}

int open_remote_definitions(const ZRBOOK& book, Stream& text, std::uint32_t& time, MoveMode lock) {
  ZRAPIH* api = book.api;
  ZRNFB* link = book.connection;
  if (link->version < definitions_protocol)
    return fail(api, Error::server_too_old, definitions_site);
  // Emptied so that the test at the end tells of this reply and not of an earlier stream.
  text.reset();
  if (ask_server(api, link, "22i", Request::open_definitions, book.server_handle, lock) < 0 ||
      zrnscanf(api, link, "4", time) != 0 || zrnrfb(api, link, text) != 0) {
    return -1;
  }
  return text ? 0 : fail(api, Error::document_unreadable, definitions_site);
}

}  // namespace orvex
