/*
 * Turns format strings and arguments into packets and back, and keeps the two ends of a connection
 * in step. send_values lets a Sender fill the open packet and pass it to the transport when it is
 * full or the format ends; receive_values lets a Receiver fetch packets as its targets need them.
 * A notice that arrives in between goes through zrnasync to its handler, which reads through the
 * same connection and so shares its buffers. A failed transport call or a protocol error sets the
 * broken flag, and from then on no read or write reaches the transport.
 */
#include "engine/store/remote/packets.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/store/remote/notices.h"
#include "engine/store/upper_layers.h"

namespace orvex {
namespace {

constexpr Site peek_site{31};
constexpr Site send_site{244};
constexpr Site receive_site{245};
constexpr Site read_site{928};
constexpr Site write_site{929};
constexpr Site close_site{930};
constexpr Site version_site{931};
constexpr Site notice_site{1119};
constexpr Site packet_size_site{1337};

// Tested as a bit of the type byte, so 2 is data and 1 is a notice.
constexpr std::uint8_t notice_packet = 1;
constexpr std::uint8_t data_packet = 2;
constexpr std::size_t head_size = 3;
constexpr std::size_t error_record_size = 6;
constexpr std::uint16_t unknown_version = 0xFFFF;
// A handler may meet a further notice while it reads; a server must not nest them without end.
constexpr int deepest_notice = 8;

// What a handler gives beside 0 and -1.
constexpr int handler_tells_server = 1;
constexpr int handler_failed = 2;

// 0 for the letters that are not numbers.
std::size_t width_of(char letter) {
  if (letter == '1') return 1;
  if (letter == '2' || letter == 'i') return 2;
  return letter == '4' || letter == 'C' || letter == 'H' ? 4 : 0;
}

ByteView unread(const ZRNFB& link) { return ByteView(link.incoming).subspan(link.taken); }

// Uses up the front argument even when it is of another kind. Null means that the arguments ran
// out or the kind is wrong, and the letter then fails with unknown_name.
template <typename Kind, typename Argument, typename Variant>
const Kind* take_argument(std::span<const Argument>& arguments, Variant Argument::*member) {
  if (arguments.empty()) return nullptr;
  const Kind* argument = std::get_if<Kind>(&(arguments.front().*member));
  arguments = arguments.subspan(1);
  return argument;
}

class Sender {
 public:
  Sender(ZRNFB& link, std::span<const Sent> values) : link_(link), values_(values) {}

  // An n anywhere in the format leaves the packet open. A packet that holds only its head is not
  // sent, so the empty format does nothing when no values are pending.
  int run(std::string_view format) {
    for (const char letter : format) {
      if (letter != 'n' && put(letter) != 0) return -1;
    }
    return format.find('n') == format.npos && link_.outgoing.size() > head_size ? send() : 0;
  }

 private:
  template <typename Kind>
  const Kind* next() {
    return take_argument<Kind>(values_, &Sent::value);
  }

  // The length is known only now and counts the head: a single value of format 2 makes a packet of
  // 5 bytes. The packet is emptied even if the write fails.
  int send() {
    Bytes& packet = link_.outgoing;
    platform::store_number(ByteSpan(packet).subspan(1, 2), packet.size());
    const int result = zrnwrite(link_.api, &link_, packet);
    packet.clear();
    return result;
  }

  // Sends the open packet when size more bytes would not fit, which keeps a number whole: with a
  // packet size of 512 and 510 bytes in hand, a 4-byte number goes into the next packet. The
  // packet opened here is a data packet, also when it goes on from a notice.
  int make_room(std::size_t size) {
    if (link_.outgoing.size() + size > link_.packet_size && send() != 0) return -1;
    if (link_.outgoing.empty()) link_.outgoing = {data_packet, 0, 0};
    return 0;
  }

  int put_number(std::uint32_t value, std::size_t width) {
    if (make_room(width) != 0) return -1;
    ByteWriter(link_.outgoing).number(value, width);
    return 0;
  }

  int put_run(ByteView run) {
    while (!run.empty()) {
      if (make_room(1) != 0) return -1;
      const auto part = run.first(std::min(run.size(), link_.packet_size - link_.outgoing.size()));
      ByteWriter(link_.outgoing).bytes(part);
      run = run.subspan(part.size());
    }
    return 0;
  }

  int put_error() {
    // Copied first, because a send inside make_room may raise another error in the context. The
    // six bytes are reserved at once, since get_error expects the record within one packet.
    const ZRERR error = *link_.api;
    if (make_room(error_record_size) != 0) return -1;
    ByteWriter out(link_.outgoing);
    for (const auto word : {number_of(error.zrerrno), error.sub_error, error.who.number}) {
      out.number(word, 2);
    }
    return 0;
  }

  int mark_as_notice() {
    if (link_.outgoing.size() > head_size)
      return fail(link_.api, NetworkError::protocol, send_site);
    link_.outgoing = {notice_packet, 0, 0};
    return 0;
  }

  int put(char letter) {
    if (letter == 'e') return put_error();
    if (letter == 'a') return mark_as_notice();
    if (width_of(letter) != 0) {
      if (const auto* number = next<std::uint32_t>()) return put_number(*number, width_of(letter));
    } else if (letter == 's') {
      if (const auto* text = next<std::string_view>()) {
        // Cut at the first NUL, since the receiver would take that one for the end and read the
        // rest as the next value.
        return put_run(bytes_of(text->substr(0, text->find('\0')))) == 0 ? put_number(0, 1) : -1;
      }
    } else if (letter == 'b') {
      if (const auto* run = next<ByteView>()) return put_run(*run);
    }
    return fail(link_.api, NetworkError::unknown_name, send_site);
  }

  ZRNFB& link_;
  std::span<const Sent> values_;
};

class Receiver {
 public:
  Receiver(ZRNFB& link, std::span<const Received> targets) : link_(link), targets_(targets) {}

  int run(std::string_view format) {
    for (const char letter : format) {
      if (letter == 'a') {
        // With nothing waiting the whole call ends with 0 here, and the targets of the later
        // letters stay as they were.
        if (const int waiting = zrnpeek(link_.api, &link_); waiting <= 0) return waiting;
      }
      if (get(letter) != 0) return -1;
    }
    return 0;
  }

 private:
  enum class Arrival { failure, data, notice };

  template <typename Kind>
  const Kind* next() {
    return take_argument<Kind>(targets_, &Received::target);
  }

  bool read_exactly(ByteSpan buffer) {
    while (!buffer.empty()) {
      const int count = zrnread(link_.api, &link_, buffer);
      if (count <= 0) return false;
      buffer = buffer.subspan(count);
    }
    return true;
  }

  // Fetches one packet and drops what was left of the last. A notice is handled before this
  // returns, so its handler has already read its values and perhaps further packets.
  Arrival next_packet() {
    link_.incoming.clear();
    link_.taken = 0;
    std::array<std::uint8_t, head_size> head{};
    if (!read_exactly(head)) return Arrival::failure;
    const std::size_t length = platform::load_number(ByteView(head).subspan(1));
    // The length counts the head, so a packet without values has 3. The test also keeps the
    // subtraction below from wrapping.
    if (length < head_size || length > link_.packet_size) {
      break_off(link_.api, &link_);
      return Arrival::failure;
    }
    Bytes values(length - head_size);
    if (!read_exactly(values)) return Arrival::failure;
    link_.incoming = std::move(values);
    if ((head[0] & notice_packet) == 0) return Arrival::data;
    return zrnasync(link_.api, &link_) < 0 ? Arrival::failure : Arrival::notice;
  }

  // Makes sure of `size` unread bytes in one packet.
  bool await(std::size_t size) {
    while (unread(link_).size() < size) {
      const Arrival arrival = next_packet();
      if (arrival == Arrival::failure) return false;
      // A notice only sends the loop round again, as the awaited data is still to come. A data
      // packet too short for the value is a protocol error, since the sender does not split
      // numbers.
      if (arrival == Arrival::data && link_.incoming.size() < size) {
        break_off(link_.api, &link_);
        return false;
      }
    }
    return true;
  }

  ByteView take(std::size_t most) {
    const ByteView part = unread(link_).first(std::min(most, unread(link_).size()));
    link_.taken += part.size();
    return part;
  }

  int get_number(char letter, Received::Number target) {
    if (!await(width_of(letter))) return -1;
    auto value = static_cast<std::uint32_t>(platform::load_number(take(width_of(letter))));
    // Sign extension: the bytes FF FE arrive as 65534 and become -2 in the 4-byte target.
    if (letter == 'i') value = static_cast<std::int16_t>(value);
    const auto store = [&](auto narrowed) { std::memcpy(target.address, &narrowed, target.size); };
    if (target.size == 1) store(static_cast<std::uint8_t>(value));
    if (target.size == 2) store(static_cast<std::uint16_t>(value));
    if (target.size == 4) store(value);
    return 0;
  }

  int get_text(const BoundedText& target) {
    std::string text;
    for (bool ended = false; !ended;) {
      if (!await(1)) return -1;
      // Without a NUL in this packet end is npos: take(end) gives all that is left, take(1) gives
      // nothing, and the loop goes on with the next packet. The limit is tested in every round, so
      // a text without an end cannot grow without bound.
      const std::size_t end = text_of(unread(link_)).find('\0');
      text += text_of(take(end));
      if (text.size() > target.limit) return break_off(link_.api, &link_);
      ended = !take(1).empty();
    }
    target.text = std::move(text);
    return 0;
  }

  // Without a buffer the bytes are dropped.
  int get_run(std::size_t count, std::uint8_t* buffer) {
    while (count > 0) {
      if (!await(1)) return -1;
      const ByteView part = take(count);
      if (buffer) buffer = std::ranges::copy(part, buffer).out;
      count -= part.size();
    }
    return 0;
  }

  int get_error() {
    if (!await(error_record_size)) return -1;
    ByteReader in(take(error_record_size));
    // The braces fix the order in which the three words are read: error, sub-error, site.
    zressav(link_.api, {static_cast<Error>(in.i16()), in.i16(), Site{in.u16()}});
    return 0;
  }

  int get(char letter) {
    if (letter == 'e') return get_error();
    if (letter == 'a' || letter == 'A') {
      // Values still unread count as an arrived packet. Otherwise 0 stands for data and a handled
      // notice alike, which await_notice tells apart by what is left unread.
      return unread(link_).empty() && next_packet() == Arrival::failure ? -1 : 0;
    }
    if (width_of(letter) != 0) {
      const auto* number = next<Received::Number>();
      const std::size_t size = letter == 'i' ? sizeof(std::int32_t) : width_of(letter);
      if (number && number->size == size) return get_number(letter, *number);
    } else if (letter == 's') {
      if (const auto* text = next<BoundedText>()) return get_text(*text);
    } else if (letter == 'b') {
      if (const auto* run = next<ByteSpan>()) return get_run(run->size(), run->data());
    } else if (letter == 'B') {
      if (const auto* skipped = next<SkippedBytes>()) return get_run(skipped->count, nullptr);
    }
    return fail(link_.api, NetworkError::unknown_name, receive_site);
  }

  ZRNFB& link_;
  std::span<const Received> targets_;
};

// What follows a notice of an unknown kind cannot be told from it.
int drop_unknown_notice(ZRAPIH* api, ZRNFB* connection) {
  // zrnpeek would answer 1 for unread values without asking the transport, and the read below
  // could then wait for bytes that never come.
  connection->taken = connection->incoming.size();
  for (int waiting = 0; (waiting = zrnpeek(api, connection)) != 0;) {
    if (waiting < 0 || zrnread(api, connection, zrnscrch(api, connection->packet_size)) < 0)
      return -1;
  }
  return fail(api, Error::missing_item, notice_site);
}

int handle_notice(ZRAPIH* api, ZRNFB* connection) {
  Notice kind{};
  if (zrnscanf(api, connection, "2", kind) != 0) return -1;
  if (kind == Notice::index_message) return zrniinfo(api, connection);
  if (kind == Notice::query_results) return zrnqinfo(api, connection);
  auto* search = api->state.find<SearchLayer>();
  if (kind == Notice::search_progress && search) return search->read_progress(api, connection);
  return drop_unknown_notice(api, connection);
}

template <typename Operation>
int use_transport(ZRAPIH* api, ZRNFB* connection, Site who, Operation operation) {
  if (!connection) return fail(api, Error::bad_handle, who);
  if (connection->broken) return fail(api, NetworkError::closed, who);
  const int result = operation();
  // A failed read or write may have moved part of a packet, so the two ends may no longer agree on
  // where the next begins.
  connection->broken = result < 0;
  return result;
}

}  // namespace

int send_values(ZRAPIH* api, ZRNFB* connection, std::string_view format,
                std::span<const Sent> values) {
  if (!connection) return fail(api, Error::bad_argument, send_site);
  // A reply must be read to its end before the next request, or what is left would be taken for
  // the answer to it.
  if (!unread(*connection).empty()) return fail(api, Error::missing_item, send_site);
  if (Sender(*connection, values).run(format) == 0) return 0;
  // Drops the half-built packet, also one begun by earlier calls with n, so that the next request
  // does not start with its values.
  connection->outgoing.clear();
  return -1;
}

int receive_values(ZRAPIH* api, ZRNFB* connection, std::string_view format,
                   std::span<const Received> targets) {
  if (!connection || format.empty()) return fail(api, Error::bad_argument, receive_site);
  return Receiver(*connection, targets).run(format);
}

int receive_status(ZRAPIH* api, ZRNFB* connection) {
  std::uint16_t status = reply_ok;
  if (zrnscanf(api, connection, "2", status) != 0) return -1;
  if (status != reply_failed) return status;
  zrnscanf(api, connection, "e");
  return -1;
}

int break_off(ZRAPIH* api, ZRNFB* connection) {
  connection->broken = true;
  connection->taken = connection->incoming.size();
  return fail(api, NetworkError::protocol, receive_site);
}

int zrnasync(ZRAPIH* api, ZRNFB* connection) {
  if (connection->notices_in_hand == deepest_notice) return break_off(api, connection);
  ++connection->notices_in_hand;
  const int result = handle_notice(api, connection);
  --connection->notices_in_hand;
  // The server is told the context's error, and the connection is kept.
  if (result == handler_tells_server) return zrnprntf(api, connection, "2e", reply_failed) != 0;
  if (result >= 0 && result != handler_failed) return 0;
  // The reply that the notice interrupted is still to come, and nobody will read it.
  connection->broken = true;
  connection->taken = connection->incoming.size();
  return -1;
}

int await_notice(ZRAPIH* api, ZRNFB* connection) {
  if (zrnscanf(api, connection, "A") != 0) return -1;
  // Nothing was asked, so anything but a notice would lie unread in the way of the next.
  return connection->taken == connection->incoming.size() ? 0 : break_off(api, connection);
}

int zrnpeek(ZRAPIH* api, ZRNFB* connection) {
  if (!connection) return fail(api, Error::bad_handle, peek_site);
  return unread(*connection).empty() ? zrnread(api, connection, {}) : 1;
}

int zrnread(ZRAPIH* api, ZRNFB* connection, ByteSpan buffer) {
  return use_transport(api, connection, read_site, [&] { return connection->read(buffer); });
}

int zrnwrite(ZRAPIH* api, ZRNFB* connection, ByteView bytes) {
  return use_transport(api, connection, write_site, [&] { return connection->write(bytes); });
}

int zrnclose(ZRAPIH* api, ZRNFB* connection) {
  if (!connection) return fail(api, Error::bad_handle, close_site);
  // Set before closing, so that nothing more is sent or received even if the close fails. A
  // connection that is already broken can still be closed, as this does not go through
  // use_transport.
  connection->broken = true;
  return connection->close();
}

int zrnpacksz(ZRAPIH* api, const ZRNFB* connection) {
  if (!connection) return fail(api, Error::bad_handle, packet_size_site);
  return static_cast<int>(connection->packet_size);
}

std::uint16_t zrnver(ZRAPIH* api, const ZRNFB* connection) {
  if (!connection) zreserr(api, Error::bad_handle, version_site);
  return connection ? connection->version : unknown_version;
}

}  // namespace orvex
