/*
 * Carries out document calls by sending a request to the server and reading the reply from the
 * same connection. The name in a record is put into the server's form before it is sent, and a
 * path that comes back goes through name_from_server. Calls on a collection use the connection
 * that its ZRBOOK holds, while a log takes a use of its own and hands it to the stream.
 */
#include "engine/store/remote/documents.h"

#include "engine/store/remote/records.h"
#include "engine/store/remote/remote_stream.h"

namespace orvex {
namespace {

constexpr Site open_site{23};
constexpr Site attributes_site{887};
constexpr Site path_site{1617};

// Logging in accepts no packet size below 9, so taking this off cannot wrap round: the least
// result is 7.
constexpr std::size_t log_fill_overhead = 2;

// True for 15, 16 and everything from 18 up. The fallback protocol 13 is too low.
bool tells_paths(std::uint16_t version) {
  constexpr std::uint16_t first_with_paths = 15;
  constexpr std::uint16_t later_without_paths = 17;
  return version >= first_with_paths && version != later_without_paths;
}

}  // namespace

Stream open_remote_document(const ZRBOOK& book, const ZRCREC& record) {
  const auto header = header_for_server(book, *record.header);
  Stream document;
  if (header &&
      ask_server(book.api, book.connection, "22s2Cs", Request::open_document, book.server_handle,
                 header->name, record.status, record.id, header->filters) >= 0 &&
      zrnrfb(book.api, book.connection, document) == 0 && !document) {
    // The reply can be read without failure and still bring no stream. Without this the caller
    // would get null and no error to explain it.
    zreserr(book.api, Error::document_unreadable, open_site);
  }
  return document;
}

int remote_document_path(const ZRBOOK& book, const ZRCREC& record, std::string& path) {
  ZRAPIH* api = book.api;
  if (!tells_paths(book.connection->version)) return fail(api, Error::server_too_old, path_site);
  std::string name;
  if (name_for_server(book, record.header->name, name) != 0) {
    return fail(api, Error::bad_argument, path_site);
  }
  if (ask_server(api, book.connection, "22siC", Request::document_path, book.server_handle, name,
                 name_form(book), record.id) < 0 ||
      zrnscanf(api, book.connection, "s", BoundedText{path, longest_header_text}) != 0) {
    return -1;
  }
  return name_from_server(book, path);
}

int remote_document_attributes(const ZRBOOK& book, const ZRCREC& record, const ZRFILE* document,
                               AttributeMask request, ZRFATTR& answer) {
  ZRAPIH* api = book.api;
  const auto* stream = dynamic_cast<const RemoteStream*>(document);
  // The cast gives null both for no document and for a stream of another kind. Only the second is
  // an error; without a document the server is sent 0 as the id.
  if (document && !stream) return fail(api, Error::bad_argument, attributes_site);
  const auto header = header_for_server(book, *record.header);
  std::uint32_t size = 0;
  std::uint32_t modified = 0;
  std::uint32_t changed = 0;
  AttributeMask flags;
  if (!header ||
      ask_server(api, book.connection, "222sCs4i", Request::document_attributes, book.server_handle,
                 record.status, header->name, record.id, header->filters, stream ? stream->id() : 0,
                 request) < 0 ||
      zrnscanf(api, book.connection, "4442", size, modified, changed, flags) != 0) {
    return -1;
  }
  // Filled only once the whole reply is read, so an earlier failure leaves the answer as it was. A
  // request for full_path still gets these four values, although the call then fails.
  answer = {.size = size, .modified = modified, .changed = changed, .flags = flags};
  return request.has(Attribute::full_path) ? fail(api, Error::unsupported, attributes_site) : 0;
}

int make_remote_name_relative(const ZRBOOK& book, std::string& name, Flags<HeaderFlag> origin) {
  std::int32_t result = 0;
  if (ask_server(book.api, book.connection, "22si", Request::make_name_relative, book.server_handle,
                 name, origin) < 0 ||
      zrnscanf(book.api, book.connection, "si", BoundedText{name, longest_header_text}, result)) {
    return -1;
  }
  return result;
}

Stream open_remote_log(ZRAPIH* api, const ZRCFGLOC& location) {
  ZRNFB* link = zrnconn(api, location.node, location.transport);
  if (!link) return nullptr;
  // Takes over the use that zrnconn counted at once, so that the early return below gives it back.
  ConnectionUse use(link, ConnectionUse::Source::taken_over);
  std::uint32_t id = 0;
  if (ask_server(api, link, "2sss", Request::open_index_log, location.path, location.directory,
                 location.prefix) < 0 ||
      zrnscanf(api, link, "4", id) != 0) {
    return nullptr;
  }
  // The link can still be read after the use has moved into the stream, because the connection
  // table owns it.
  auto log =
      std::make_unique<RemoteStream>(std::move(use), id, link->packet_size - log_fill_overhead, 1);
  return log->receive_position() == 0 ? std::move(log) : nullptr;
}

}  // namespace orvex
