/*
 * Keeps a table of open server connections, counts the uses of each and logs in when a new one is
 * opened. A caller gets a connection through zrnconn, which reuses a matching slot or fills one
 * that is empty or idle, and gives it back through zrnucon, where the last release decides whether
 * it closes. The table owns the connections, so a pointer is good only while its slot holds it.
 * zrninit must size the table first: with no slots, zrnconn reports busy.
 */
#include "engine/store/remote/connections.h"

#include <algorithm>
#include <vector>

#include "engine/base/paths.h"
#include "engine/base/text.h"
#include "engine/store/remote/transports.h"

namespace orvex {
namespace {

constexpr Site connect_site{223};
constexpr Site serve_site{250};
constexpr Site release_site{258};
constexpr Site locate_site{512};
constexpr Site credentials_site{1060};

constexpr std::size_t longest_user = 15;
constexpr std::size_t longest_password = 31;
constexpr std::size_t longest_host = 79;
// Servers undo this. It keeps the texts from a casual look, no more.
constexpr char scrambling = '\xA5';

constexpr std::uint16_t current_protocol = 56;
constexpr std::uint16_t oldest_protocol = 13;
// The fallback protocol 13 lies below this, so a connection that logged in with it is closed
// without an end_session request.
constexpr std::uint16_t first_protocol_with_sessions = 14;
constexpr std::uint16_t login_trailer = 4;
constexpr std::size_t login_packet_size = 256;
// A packet's head and an error record.
constexpr std::int32_t least_packet_size = 9;

struct ConnectionTable {
  std::vector<ZRNCONN> slots;
};

struct Credentials {
  std::string user;
  std::string password;
};

std::vector<ZRNCONN>& slots_of(ZRAPIH* api) { return api->state.get<ConnectionTable>().slots; }

// XOR with one byte keeps the length and is its own inverse, so the limits that zrunsi checks on
// the plain text also hold for the result.
std::string scrambled(std::string_view text) {
  std::string result(text);
  for (char& c : result) c ^= scrambling;
  return result;
}

int close_slot(ZRAPIH* api, ZRNCONN& slot) {
  // The slot is emptied before the close, so it is free, with zero uses, even when zrnclose fails.
  // The old connection lives on in this local until the call is over.
  const ZRNCONN closed = std::exchange(slot, {});
  return closed.connection ? zrnclose(api, closed.connection.get()) : 0;
}

int log_in(ZRAPIH* api, ZRNFB* link, std::uint16_t protocol) {
  const bool is_current = protocol == current_protocol;
  const Credentials& who = api->state.get<Credentials>();
  // The login itself runs with 256-byte packets, while the size that the link had before is
  // proposed to the server. The size in the server's answer then takes its place.
  const std::size_t proposed = std::exchange(link->packet_size, login_packet_size);
  const std::string host = zrugenv("HOST").value_or("").substr(0, longest_host);
  std::int32_t packet_size = 0;
  link->version = protocol;
  if (zrnprntf(api, link, "22isss", Request::login, protocol, proposed, who.user, who.password,
               host) != 0 ||
      (is_current && zrnprntf(api, link, "2", login_trailer) != 0) ||
      receive_status(api, link) < 0 || zrnscanf(api, link, "i", packet_size) != 0 ||
      (is_current && zrnscanf(api, link, "2", link->version) != 0)) {
    return -1;
  }
  if (packet_size < least_packet_size) return break_off(api, link);
  link->packet_size = packet_size;
  return 0;
}

// An old server refuses a protocol that it does not know, and is then offered its own.
std::unique_ptr<ZRNFB> open_and_log_in(ZRAPIH* api, std::string_view node, std::string_view text) {
  for (const std::uint16_t protocol : {current_protocol, oldest_protocol}) {
    auto link = zrnopen(api, node, text);
    if (!link || log_in(api, link.get(), protocol) == 0) return link;
    // Only a refusal leads on to the next protocol, 13 after 56, and on a newly opened link. After
    // a second refusal the loop ends and the result is null.
    if (failed_with(api, NetworkError::login_refused)) continue;
    if (failed_with(api, NetworkError::no_map))
      fail(api, NetworkError::login_refused, connect_site);
    break;
  }
  return nullptr;
}

}  // namespace

int zrninit(ZRAPIH* api) {
  slots_of(api).resize(api->settings.remote_connections);
  return 0;
}

int zrnterm(ZRAPIH* api) {
  FirstFailure steps(api);
  for (ZRNCONN& slot : slots_of(api)) steps.check(close_slot(api, slot) == 0);
  api->state.drop<ConnectionTable>();
  return steps.result();
}

int zrncfind(ZRAPIH* api, std::string_view node, std::string_view transport, ZRNCONN*& slot) {
  const auto first = [&](auto wanted) {
    const auto found = std::ranges::find_if(slots_of(api), wanted);
    return found == slots_of(api).end() ? nullptr : &*found;
  };
  slot = first([&](const ZRNCONN& each) {
    // A broken connection does not match, so a new one can be opened while the old still waits for
    // its last release.
    return each.connection && !each.connection->broken && each.node == node &&
           each.transport == transport;
  });
  if (slot) return 0;
  slot = first([](const ZRNCONN& each) { return !each.connection; });
  // An idle connection is given up only when no slot is empty. One in use is not offered, so the
  // slot can stay null.
  if (!slot) slot = first([](const ZRNCONN& each) { return each.uses == 0; });
  return -1;
}

ZRNFB* zrnconn(ZRAPIH* api, std::string_view node, std::string_view transport) {
  // The mark comes off before the search, so transient and lasting requests share a slot. A
  // connection found open keeps the flag with which it was opened.
  const bool transient = take_prefix(transport, '!');
  ZRNCONN* slot = nullptr;
  if (zrncfind(api, node, transport, slot) != 0) {
    if (!slot) {
      fail(api, NetworkError::busy, connect_site);
      return nullptr;
    }
    auto link = close_slot(api, *slot) == 0 ? open_and_log_in(api, node, transport) : nullptr;
    if (!link) return nullptr;
    link->transient = transient;
    *slot = {.connection = std::move(link),
             .node = std::string(node),
             .transport = std::string(transport)};
  }
  ++slot->uses;
  return slot->connection.get();
}

int zrnucon(ZRAPIH* api, ZRNFB* connection, Release release) {
  if (!connection) return fail(api, Error::bad_argument, release_site);
  ZRNCONN* slot = zrnfhloc(api, connection);
  if (!slot) return fail(api, NetworkError::bad_argument, release_site);
  // A count of 2 drops to 1 and the call ends; a count of 1 drops to 0 and the connection's fate
  // is decided below. A count of 0 is not lowered.
  if (slot->uses > 0 && --slot->uses > 0) return 0;
  if (connection->broken) return close_slot(api, *slot);
  if (release == Release::keep || (release != Release::close && !connection->transient)) return 0;

  FirstFailure steps(api);
  if (slot->session_store_known && connection->version >= first_protocol_with_sessions) {
    steps.check(ask_server(api, connection, "2", Request::end_session) >= 0);
  }
  steps.check(close_slot(api, *slot) == 0);
  return steps.result();
}

ConnectionUse::ConnectionUse(ZRNFB* connection, Source source) : connection_(connection) {
  // For new_use the connection must stand in the table. With taken_over nothing is added, because
  // zrnconn has already counted that use.
  if (source == Source::new_use) ++zrnfhloc(connection->api, connection)->uses;
}

ConnectionUse::~ConnectionUse() {
  if (!connection_) return;
  const ErrorKeeper keeper(connection_->api);
  release();
}

int ConnectionUse::release() {
  // Clearing the member first makes a second release, or the destructor after a release, do
  // nothing.
  ZRNFB* connection = std::exchange(connection_, nullptr);
  return connection ? zrnucon(connection->api, connection, Release::close_if_transient) : 0;
}

int zrncdrop(ZRAPIH* api) {
  int result = 0;
  for (ZRNCONN& slot : slots_of(api)) {
    // A last release with Release::keep leaves a transient connection open with no uses; this is
    // where it is collected.
    if (slot.connection && slot.connection->transient && slot.uses == 0) {
      result += close_slot(api, slot);
    }
  }
  return result;
}

ZRNCONN* zrnfhloc(ZRAPIH* api, const ZRNFB* connection) {
  for (ZRNCONN& slot : slots_of(api)) {
    // Empty slots hold null as well, so without the first test a null argument would match one of
    // them.
    if (connection && slot.connection.get() == connection) return &slot;
  }
  fail(api, NetworkError::bad_argument, locate_site);
  return nullptr;
}

int zrunsi(ZRAPIH* api, std::string_view user, std::string_view password) {
  if (user.size() > longest_user || password.size() > longest_password) {
    return fail(api, Error::too_long, credentials_site);
  }
  api->state.get<Credentials>() = {scrambled(user), scrambled(password)};
  return 0;
}

int zrsvloop() { return zrgapih ? fail(zrgapih, Error::not_available, serve_site) : -1; }

}  // namespace orvex
