// The arguments and results of the server's procedures, with their XDR routines. Decoding enforces
// the limits named here, and a record frees itself.
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "server/protocol/procedures.h"

namespace okv {

inline constexpr std::size_t max_user_name = 11;
inline constexpr std::size_t max_encoded_password = 63;
inline constexpr std::size_t max_collections = 144;
inline constexpr std::size_t max_searched_name = 255;
inline constexpr std::size_t max_query = 1 << 20;
inline constexpr std::size_t max_fetched_collection = 63;
inline constexpr std::size_t max_document_name = 1023;
inline constexpr std::size_t max_hunk = 102400;
inline constexpr std::size_t max_datasets = 8;
inline constexpr std::size_t max_dataset_entries = 1024;
inline constexpr std::size_t max_literals = 144;

inline constexpr std::size_t xdr_unit = 4;

/// XDR's room for a string of up to `length` bytes: its length, and the bytes in whole units.
constexpr std::size_t xdr_string_room(std::size_t length) {
  return xdr_unit + (length + xdr_unit - 1) / xdr_unit * xdr_unit;
}

/// The longest call record that a client can send. The largest argument of all is a search with
/// every name and the query at their longest. Before it come the six units of a call's header, and
/// a credential and a verifier of at most MAX_AUTH_BYTES each, with their flavour and length. A
/// record that claims more is no call of ours, and is refused before any of it is read.
inline constexpr std::size_t largest_call =
    6 * xdr_unit + 2 * (2 * xdr_unit + MAX_AUTH_BYTES) + 3 * xdr_unit +
    max_collections * xdr_string_room(max_searched_name) + xdr_string_room(max_query);

/// A login.
struct okv_start {
  std::string user;
  std::string password;  ///< In base64.
  std::uint32_t callback_program = 0;
  int link_speed = 0;   ///< The round trip that the client measured, in milliseconds.
  int no_callback = 0;  ///< Not zero: the client polls.
};

struct okv_search {
  int key = 0;
  int max_hits = 0;
  std::vector<std::string> collections;
  std::string query;
};

struct okv_results {
  int status = search_completed;
  std::vector<std::string> lines;  ///< As `trawl` printed them; a very long one is in pieces.
};

struct okv_get_doc {
  int key = 0;
  std::string collection;
  std::string name;
};

/// How a document will come.
struct okv_doc_return {
  DocumentStatus status = DocumentStatus::ready;
  int length = 0;
  int hunk_size = 0;
  int hunk_count = 0;
};

struct okv_doc_hunk {
  static constexpr int failed = -1;

  int status = 0;
  int index = 0;
  platform::Bytes bytes;
};

/// One searchable field of one collection.
struct DatasetEntry {
  std::string full_name;
  std::string collection;
  std::string label;
  int zone = 0;
};

struct Dataset {
  std::string name;
  std::vector<DatasetEntry> entries;
};

struct okv_dataset {
  int status = 0;  ///< 1 when the dataset map was read.
  std::vector<Dataset> datasets;
};

/// The words that a query must send as literals.
struct okv_literals {
  std::vector<std::string> terms;

  /// What holds where a site lists none of its own.
  static okv_literals built_in() { return {{"c++", "C++", "QDS+", "qds+"}}; }
};

/// The greeting.
struct okv_comments {
  int length = 0;  ///< 0 without a greeting, else its file's size plus one.
  std::string text;
};

/// The argument or result of a procedure that has none.
struct Nothing {};

bool xdr_okv_start(XDR* xdr, okv_start* record);
bool xdr_okv_search(XDR* xdr, okv_search* record);
bool xdr_okv_results(XDR* xdr, okv_results* record);
bool xdr_okv_get_doc(XDR* xdr, okv_get_doc* record);
bool xdr_okv_doc_return(XDR* xdr, okv_doc_return* record);
bool xdr_okv_doc_hunk(XDR* xdr, okv_doc_hunk* record);
bool xdr_okv_dataset(XDR* xdr, okv_dataset* record);
bool xdr_okv_literals(XDR* xdr, okv_literals* record);
bool xdr_okv_comments(XDR* xdr, okv_comments* record);

/// A value and its XDR routine, as the RPC library takes them. Whatever can travel converts to it.
struct Payload {
  Payload(const Nothing& nothing);
  Payload(const int& number);
  Payload(const okv_start& record);
  Payload(const okv_search& record);
  Payload(const okv_results& record);
  Payload(const okv_get_doc& record);
  Payload(const okv_doc_return& record);
  Payload(const okv_doc_hunk& record);
  Payload(const okv_dataset& record);
  Payload(const okv_literals& record);
  Payload(const okv_comments& record);

  xdrproc_t routine;
  void* value;

 private:
  Payload(xdrproc_t xdr_routine, const void* address)
      : routine(xdr_routine), value(const_cast<void*>(address)) {}
};

/// The serving side of a call. When decoding fails, the caller is told so.
template <typename Record>
bool decode_argument(SVCXPRT* transport, Record& record) {
  const Payload payload(record);
  if (svc_getargs(transport, payload.routine, payload.value)) return true;
  svcerr_decode(transport);
  return false;
}

inline bool send_reply(SVCXPRT* transport, Payload result) {
  // The RPC library does not report a write that fails as the reply's last piece leaves; the
  // transport knows that it has died.
  return svc_sendreply(transport, result.routine, result.value) && SVC_STAT(transport) != XPRT_DIED;
}

}  // namespace okv
