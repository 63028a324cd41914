#include "server/protocol/port_mapper.h"

#include <netconfig.h>
#include <rpc/rpc.h>

#include <memory>

namespace okv {

std::optional<sockaddr_in> bind_to_free_port(int socket) {
  sockaddr_in address{.sin_family = AF_INET};
  socklen_t size = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (::bind(socket, generic, size) < 0 || ::getsockname(socket, generic, &size) < 0) {
    return std::nullopt;
  }
  return address;
}

// This is `pmap_set`, which in libtirpc leaks an address at every call.
Registration register_service(std::uint32_t program, std::uint32_t version, const char* transport,
                              sockaddr_in address) {
  const std::unique_ptr<netconfig, decltype(&freenetconfigent)> network(getnetconfigent(transport),
                                                                        &freenetconfigent);
  if (!network) return Registration::no_port_mapper;
  const netbuf place{sizeof address, sizeof address, &address};
  rpc_createerr.cf_stat = RPC_SUCCESS;
  if (rpcb_set(program, version, network.get(), &place)) return Registration::done;
  return rpc_createerr.cf_stat == RPC_SUCCESS ? Registration::refused
                                              : Registration::no_port_mapper;
}

}  // namespace okv
