// The ways of reaching a server. A transport text is a transport's name and what it needs to know:
// "tcp" (the port of the service "orvex"), "tcp5000", or "tcp=3" (a connected descriptor).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "engine/store/configuration.h"
#include "engine/store/remote/packets.h"

namespace orvex {

enum class Listing { nodes = 1, collections = 2 };

/// Takes a collection's name (empty in a list of nodes) and its node. Non-zero ends the listing.
using ListingVisitor = std::function<int(const std::string& collection, const std::string& node)>;

struct Transport {
  std::string_view name;
  std::unique_ptr<ZRNFB> (*open)(ZRAPIH* api, std::string_view node, std::string_view text);
  /// Waits for a client.
  std::unique_ptr<ZRNFB> (*serve)(ZRAPIH* api, std::string_view text);
  /// Asks the naming service where a collection is.
  int (*find)(ZRAPIH* api, std::string_view text, std::string_view name, ZRCFGLOC& location);
  /// 0, the visitor's first other result, or -1.
  int (*list)(ZRAPIH* api, std::string_view text, const ListingVisitor& visit, Listing kind);
};

/// All transports; the first is the default.
std::span<const Transport> zrnftabp();
/// The transport that a text names, in either case; or null.
const Transport* zrnfsrch(std::string_view text);
/// What follows the name in a transport text.
std::string_view transport_detail(std::string_view text);

/// Open a connection, without logging in, to a server or from a client. Null on failure.
std::unique_ptr<ZRNFB> zrnopen(ZRAPIH* api, std::string_view node, std::string_view text);
std::unique_ptr<ZRNFB> zrnserve(ZRAPIH* api, std::string_view text);

/// The same over TCP. The empty node is this machine.
std::unique_ptr<ZRNFB> zrntcpop(ZRAPIH* api, std::string_view node, std::string_view text);
std::unique_ptr<ZRNFB> zrntcpsv(ZRAPIH* api, std::string_view text);

std::optional<std::string> own_host_name();

}  // namespace orvex
