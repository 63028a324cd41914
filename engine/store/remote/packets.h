// What travels between the engine and a remote engine server.
//
//   packet:  type (1 byte: 2 data, 1 asynchronous) | whole length (2 bytes) | values
//
// Numbers are big-endian and never span packets; texts and byte runs go on in the next. A format
// has one letter for each value:
//
//   1 2 4   a number of that many bytes        s  a text and its NUL
//   i       2 bytes, received with its sign    b  bytes, without a count
//   C H     4 bytes: a count; an echoed id     B  (receiving) a count of bytes to skip
//   e       the error state, 2 bytes a word; it takes no argument, nor do the next three
//   n       (sending) keep the packet open for the next call
//   a       sending: the packet is asynchronous; receiving: as A, unless nothing is waiting
//   A       (receiving) wait for a packet, and handle it if it is asynchronous
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/base/context.h"

namespace orvex {

/// The sub-error of `Error::network`.
enum class NetworkError : std::int32_t {
  system_call = 2,
  cannot_receive = 6,
  cannot_send = 7,
  bad_argument = 8,
  not_found = 9,
  unknown_host = 10,
  unknown_name = 11,  ///< Of a transport or a format letter.
  bad_map_entry = 12,
  busy = 16,
  closed = 22,
  interrupted = 37,
  refused = 38,
  protocol = 39,
  login_refused = 49,
  no_map = 62,
};

inline int fail(ZRERR* state, NetworkError error, Site who) {
  return fail(state, Error::network, static_cast<std::int32_t>(error), who);
}
inline bool failed_with(const ZRERR* state, NetworkError error) {
  return state->zrerrno == Error::network && state->sub_error == static_cast<std::int32_t>(error);
}

/// The first value of a request.
enum class Request : std::uint16_t {
  find_collection = 0,
  open_collection = 1,
  close_collection = 2,
  get_item = 3,
  set_item = 4,
  open_cursor = 5,
  close_cursor = 6,
  move_cursor = 7,
  read_record = 8,
  reopen_cursor = 10,
  find_duplicate = 11,
  write_record = 12,
  set_status = 13,
  document_attributes = 16,
  open_document = 17,
  close_stream = 18,
  seek_stream = 19,
  fill_stream = 20,
  write_stream = 21,
  start_search = 22,
  close_search = 23,
  search_collection_id = 24,
  start_index_job = 36,
  open_index_log = 37,
  close_session_store = 39,
  make_name_relative = 40,
  poll_search = 41,
  interrupt_index_job = 42,
  rewrite_record = 47,
  kill_search = 48,
  end_session = 49,
  fetch_results = 57,
  open_session_store = 58,
  open_definitions = 61,
  document_path = 63,
  login = 249,
};

/// The first value of an asynchronous packet.
enum class Notice : std::uint16_t { search_progress = 0, index_message = 1, query_results = 2 };

/// The status word that opens nearly every reply. An error record follows `reply_failed`.
inline constexpr std::uint16_t reply_ok = 0;
inline constexpr std::uint16_t reply_failed = 1;

/// The first protocol version with field definitions, long records and stream error flags.
inline constexpr std::uint16_t definitions_protocol = 51;

/// One end of a connection. A transport supplies the three operations.
class ZRNFB {
 public:
  ZRNFB(ZRAPIH* context, std::size_t size) : api(context), packet_size(size) {}
  virtual ~ZRNFB() = default;

  /// Waits for at least one byte and gives the count, or -1. With an empty buffer it does not wait,
  /// and gives 1 when data is there, else 0.
  virtual int read(ByteSpan buffer) = 0;
  virtual int write(ByteView bytes) = 0;
  virtual int close() = 0;

  ZRAPIH* const api;
  std::size_t packet_size;
  std::uint16_t version = 0;  ///< The server's.
  bool transient = false;     ///< Closed as soon as its last user releases it.
  /// The two ends may be out of step, so nothing more is sent or received.
  bool broken = false;

  Bytes outgoing;  ///< The packet that is open, with its head.
  Bytes incoming;  ///< The values of the packet last received, and how many bytes have been taken.
  std::size_t taken = 0;
  int notices_in_hand = 0;
};

template <typename T>
concept WireNumber = std::is_integral_v<T> || std::is_enum_v<T>;

/// An argument of `zrnprntf`. The letter decides how many bytes of a number are sent.
struct Sent {
  template <WireNumber T>
  Sent(T number) : value(static_cast<std::uint32_t>(number)) {}
  template <typename Bit>
  Sent(Flags<Bit> flags) : Sent(flags.word()) {}
  Sent(std::string_view text) : value(text) {}
  Sent(const std::string& text) : value(std::string_view(text)) {}
  Sent(const char* text) : value(std::string_view(text)) {}
  Sent(ByteView bytes) : value(bytes) {}
  Sent(const Bytes& bytes) : value(ByteView(bytes)) {}

  std::variant<std::uint32_t, std::string_view, ByteView> value;
};

/// Receives a text of at most `limit` bytes. A plain string takes as much as a path may have.
struct BoundedText {
  std::string& text;
  std::size_t limit = 260;
};

struct SkippedBytes {
  std::size_t count;
};

/// An argument of `zrnscanf`. A number must have the letter's width; for "i" that is 4 bytes.
struct Received {
  struct Number {
    void* address;
    std::size_t size;
  };

  template <WireNumber T>
  requires(!std::is_const_v<T>) Received(T& number) : target(Number{&number, sizeof number}) {}
  template <typename Bit>
  Received(Flags<Bit>& flags) : target(Number{&flags, sizeof flags}) {}
  Received(std::string& text) : target(BoundedText{text}) {}
  Received(BoundedText text) : target(text) {}
  Received(ByteSpan bytes) : target(bytes) {}
  Received(SkippedBytes skipped) : target(skipped) {}

  std::variant<Number, BoundedText, ByteSpan, SkippedBytes> target;
};

int send_values(ZRAPIH* api, ZRNFB* connection, std::string_view format,
                std::span<const Sent> values);
int receive_values(ZRAPIH* api, ZRNFB* connection, std::string_view format,
                   std::span<const Received> targets);

/// Sends values. The empty format sends the packet that an "n" left open.
template <typename... Values>
int zrnprntf(ZRAPIH* api, ZRNFB* connection, std::string_view format, const Values&... values) {
  const std::array<Sent, sizeof...(Values)> list{Sent(values)...};
  return send_values(api, connection, format, list);
}

/// Receives values. Asynchronous packets are handled wherever they arrive.
template <typename... Targets>
int zrnscanf(ZRAPIH* api, ZRNFB* connection, std::string_view format, Targets&&... targets) {
  const std::array<Received, sizeof...(Targets)> list{Received(targets)...};
  return receive_values(api, connection, format, list);
}

/// Receives a status word. For `reply_failed` it takes over the server's error and gives -1.
int receive_status(ZRAPIH* api, ZRNFB* connection);

/// Sends a request and receives the status of its reply.
template <typename... Values>
int ask_server(ZRAPIH* api, ZRNFB* connection, std::string_view format, const Values&... values) {
  return zrnprntf(api, connection, format, values...) != 0 ? -1 : receive_status(api, connection);
}

/// Fails with a protocol error, after which the connection is of no further use.
int break_off(ZRAPIH* api, ZRNFB* connection);

/// Handles the asynchronous packet that has just been received.
int zrnasync(ZRAPIH* api, ZRNFB* connection);

/// Waits for an asynchronous packet and handles it. Any other is a protocol error.
int await_notice(ZRAPIH* api, ZRNFB* connection);

/// Without waiting: 1 when there is something to receive, 0 when not, -1.
int zrnpeek(ZRAPIH* api, ZRNFB* connection);

/// The transport's operations, the packet size and the server's protocol version.
int zrnread(ZRAPIH* api, ZRNFB* connection, ByteSpan buffer);
int zrnwrite(ZRAPIH* api, ZRNFB* connection, ByteView bytes);
int zrnclose(ZRAPIH* api, ZRNFB* connection);
int zrnpacksz(ZRAPIH* api, const ZRNFB* connection);
std::uint16_t zrnver(ZRAPIH* api, const ZRNFB* connection);

}  // namespace orvex
