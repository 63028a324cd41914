#include "viewer/pswire/open_server.h"

#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <libintl.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <memory>

#include "platform/environment.h"
#include "platform/hosts.h"
#include "viewer/pswire/formatter.h"

namespace pswire {
namespace {

constexpr unsigned first_port = 2000;  // That of display 0.

constexpr std::string_view VXR_ps_checkauthorization = "%s %s checkauthorization typedprint\n";
constexpr std::string_view VXR_ps_sendtag = "%d tagprint\n";

constexpr unsigned short family_internet = 0;
constexpr std::string_view des_scheme = "VANTLE-DES-1";
constexpr std::size_t longest_network_name = 255;
constexpr unsigned credential_lifetime_seconds = 100;
constexpr std::size_t credential_limit = 400;

struct Endpoint {
  in_addr address{};
  unsigned display = 0;
};

struct Authorization {
  std::string name;
  std::string data;
};

unsigned leading_number(std::string_view text) {
  unsigned number = 0;
  std::from_chars(text.begin(), text.end(), number);
  return number;
}

std::string this_host() {
  utsname system{};
  ::uname(&system);
  return system.nodename;
}

std::optional<Endpoint> parse_server(std::string_view server) {
  server = server.substr(0, server.find('\n'));
  const auto semicolon = server.rfind(';');
  const auto host = semicolon == std::string_view::npos ? "" : server.substr(semicolon + 1);
  const auto numbers = server.substr(0, semicolon);
  const auto dot = numbers.rfind('.');
  const auto port = dot == std::string_view::npos ? 0 : leading_number(numbers.substr(dot + 1));

  Endpoint endpoint{.display = port >= first_port ? port - first_port : port};
  if (endpoint.display > UINT16_MAX - first_port) return std::nullopt;
  if (::inet_aton(std::string(numbers.substr(0, dot)).c_str(), &endpoint.address) == 0) {
    const auto address = platform::find_host(std::string(host));
    if (!address) return std::nullopt;
    endpoint.address = *address;
  }
  return endpoint;
}

platform::Descriptor connect_to(const Endpoint& endpoint, std::chrono::seconds time_limit) {
  platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The limit on sending bounds `connect` too.
  const timeval limit{.tv_sec = time_limit.count()};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const sockaddr_in peer{AF_INET, htons(first_port + endpoint.display), endpoint.address};
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
    return {};
  return socket;
}

// A secure-RPC credential for the server with this network name.
std::optional<std::string> authdes_ezencode(const std::string& network_name, unsigned lifetime) {
  const auto destroy = [](AUTH* handle) { AUTH_DESTROY(handle); };
  const std::unique_ptr<AUTH, decltype(destroy)> handle(
      ::authdes_seccreate(network_name.c_str(), lifetime, nullptr, nullptr));
  if (!handle) {
    std::perror("authdes_seccreate");
    return std::nullopt;
  }
  std::string credential(credential_limit, '\0');
  XDR encoder{};
  ::xdrmem_create(&encoder, credential.data(), credential.size(), XDR_ENCODE);
  if (AUTH_MARSHALL(handle.get(), &encoder) == 0) {
    std::perror("authdes_marshal");
    return std::nullopt;
  }
  credential.resize(XDR_GETPOS(&encoder));
  return credential;
}

// Empty when the authority file has no entry: the server may admit us all the same.
std::optional<Authorization> authorization_for(const Endpoint& endpoint) {
  const auto display = std::to_string(endpoint.display);
  const std::unique_ptr<Xauth, void (*)(Xauth*)> entry(
      ::XauGetAuthByAddr(family_internet, sizeof endpoint.address,
                         reinterpret_cast<const char*>(&endpoint.address), display.size(),
                         display.data(), 0, ""),
      ::XauDisposeAuth);
  if (!entry) return Authorization{};
  Authorization found{{entry->name, entry->name + entry->name_length},
                      {entry->data, entry->data + entry->data_length}};
  if (found.name != des_scheme) return found;
  if (found.data.size() > longest_network_name) return std::nullopt;
  const auto credential = authdes_ezencode(found.data, credential_lifetime_seconds);
  if (!credential) return std::nullopt;
  return Authorization{found.name, *credential};
}

bool is_admitted(Connection& connection, const Authorization& authorization) {
  pprintf(connection.stream(), VXR_ps_checkauthorization, {authorization.name, authorization.data});
  bool admitted = false;
  return connection.pscanf(admitted) && admitted;
}

bool probe_tag_encoding(Connection& connection) {
  pprintf(connection.stream(), VXR_ps_sendtag, {0});
  if (connection.ps_lookingat(Tag{0})) return true;
  connection.use_encoding(TagEncoding::alternative);
  return connection.ps_lookingat(Tag{0});
}

}  // namespace

std::optional<std::string> server_for_display(std::string_view display_name) {
  const auto colon = display_name.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(display_name.substr(0, colon));
  if (host.empty() || host == "unix" || host == "localhost") host = this_host();
  const auto address = platform::find_host(host);
  if (!address) return std::nullopt;
  const auto port = first_port + leading_number(display_name.substr(colon + 1));
  return std::to_string(ntohl(address->s_addr)) + "." + std::to_string(port) + ";" + host + "\n";
}

std::optional<Connection> ps_open_server(std::string_view server, std::chrono::seconds time_limit) {
  if (const auto home = platform::environment("BREVANTHOME")) {
    ::bindtextdomain(text_domain, (*home + "/lib/locale").c_str());
  }
  const auto endpoint = parse_server(server);
  auto socket = endpoint ? connect_to(*endpoint, time_limit) : platform::Descriptor();
  const auto authorization = socket ? authorization_for(*endpoint) : std::nullopt;
  if (!authorization) return std::nullopt;
  Connection connection({std::move(socket), time_limit});
  if (!is_admitted(connection, *authorization) || !probe_tag_encoding(connection)) {
    return std::nullopt;
  }
  return connection;
}

}  // namespace pswire
