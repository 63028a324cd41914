// Finding a machine by its name.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

namespace platform {

/// The first IPv4 address of a host, given as a name or a dotted quad.
std::optional<in_addr> find_host(const std::string& name);

}  // namespace platform
