// Finding a collection on the servers of the node path: "node[/transport];...". An entry without
// a node asks the naming service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/store/configuration.h"
#include "engine/store/remote/packets.h"

namespace orvex {

/// $ZRNPATH, else the installation's default in the message catalog; nothing when there is none.
std::optional<std::string> node_path(ZRAPIH* api);
/// The same for a receiver of `size` bytes, one of them for a NUL. When the path is longer, it gets
/// the whole entries that fit, and the call fails with `too_long`.
int zrngnpth(ZRAPIH* api, std::string& path, std::size_t size);

struct NodeEntry {
  std::string node;
  std::string transport;
};

/// Takes the first entry off a node path.
std::optional<NodeEntry> zrnpcomp(std::string_view& path);

/// Looks for "name" or "name@node". When a named node lacks the collection, the location is where
/// that node would put a new one.
int zrnfind(ZRAPIH* api, std::string_view name, ZRCFGLOC& location, std::string_view path);

/// Asks one server.
int zrrnfgfnd(ZRAPIH* api, ZRNFB* connection, std::string_view name, ZRCFGLOC& location,
              bool node_is_named);

}  // namespace orvex
