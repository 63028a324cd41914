// Making a service known to this machine's port mapper.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>

namespace okv {

/// Binds an IPv4 socket to any free port, and tells which.
std::optional<sockaddr_in> bind_to_free_port(int socket);

enum class Registration { done, refused, no_port_mapper };

/// The transport is "tcp" or "udp". A program and version that are registered already are refused.
Registration register_service(std::uint32_t program, std::uint32_t version, const char* transport,
                              sockaddr_in address);

}  // namespace okv
