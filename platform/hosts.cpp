/*
 * Looks up the IPv4 address of a host through the system's resolver.
 */
#include "platform/hosts.h"

#include <netdb.h>

#include <memory>

namespace platform {

std::optional<in_addr> find_host(const std::string& name) {
  const addrinfo wanted{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &wanted, &found) != 0) return std::nullopt;
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, ::freeaddrinfo);
  // The first result is taken; the cast holds because AF_INET was asked for.
  return reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
}

}  // namespace platform
