// The naming-service maps that tell where collections and servers are. "zrcnames" maps a
// collection to "path@host" and "zrnodes" lists the servers; a transport's detail, such as its
// port, is added to the map's name.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/remote/transports.h"

namespace orvex {

/// The system's NIS client, in the default domain. Each call gives nothing, or why it failed.
class NamingService {
 public:
  using Entries = std::vector<std::pair<std::string, std::string>>;

  virtual ~NamingService() = default;
  virtual std::optional<NetworkError> match(const std::string& map, const std::string& key,
                                            std::string& value);
  virtual std::optional<NetworkError> all(const std::string& map, Entries& entries);
};

/// The find and list operations of a transport. A listing leaves out this machine.
int zrnypfnd(ZRAPIH* api, std::string_view text, std::string_view name, ZRCFGLOC& location);
int zrnyplst(ZRAPIH* api, std::string_view text, const ListingVisitor& visit, Listing kind);

}  // namespace orvex
