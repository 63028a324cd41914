// Finding the window server that runs beside an X server, and getting it to let us in.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/pswire/connection.h"

namespace pswire {

/// The server string for an X display name: "address.port;host" and a newline, the IPv4 address
/// being one decimal number. Nothing when the host is unknown.
std::optional<std::string> server_for_display(std::string_view display_name);

/// Connects, presents the display's entry in the X authority file, and finds out how the server
/// encodes its tags.
std::optional<Connection> ps_open_server(std::string_view server, std::chrono::seconds time_limit);

}  // namespace pswire
