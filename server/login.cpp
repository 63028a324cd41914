/*
 * Finds the address and name of the peer on a connection and runs the two optional checks, of the
 * password and of the host. Both checks return nothing when their option is off or the caller
 * passes, and otherwise the refusal to send back. They keep no state between calls, and the host
 * list is read anew each time, so an edit to it counts from the next check.
 */
#include "server/login.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <syslog.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/text.h"
#include "server/databases/accounts.h"
#include "server/protocol/base64.h"

namespace server {
namespace {

std::string dotted(in_addr address) {
  std::array<char, INET_ADDRSTRLEN> text{};
  // The buffer has room for the longest dotted address and its closing zero, so the call does not
  // return null here.
  return ::inet_ntop(AF_INET, &address, text.data(), text.size());
}

// The first word of each line of the host access file is an address.
bool lists(const Settings& settings, std::string_view hosts, std::string_view address) {
  for (const auto line : platform::split(hosts, '\n')) {
    if (line.empty() || line.starts_with('#')) continue;
    settings.trace("\tvalid address is: %s\n", std::string(line).c_str());
    if (line.substr(0, line.find_first_of(" \t")) == address) return true;
  }
  return false;
}

}  // namespace

std::optional<Caller> identify_caller(const Settings& settings, int connection) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  auto* generic = reinterpret_cast<sockaddr*>(&peer);
  if (::getpeername(connection, generic, &size) < 0) {
    settings.trace("svc_getrpccaller failed!\n");
    return std::nullopt;
  }
  std::array<char, NI_MAXHOST> name{};
  // NI_NAMEREQD turns an address without a name into an error; otherwise the call would give the
  // address as digits in place of a name.
  const int error = ::getnameinfo(generic, size, name.data(), name.size(), nullptr, 0, NI_NAMEREQD);
  if (error != 0) {
    settings.trace("netdir_getbyaddr failed!\nGetbyaddr failed!: %s\n", ::gai_strerror(error));
    return std::nullopt;
  }
  return Caller{peer.sin_addr, name.data()};
}

std::optional<okv::Refusal> check_login(const Settings& settings, const okv::okv_start& login) {
  if (!settings.has(okv::login_required)) return std::nullopt;
  // The password arrives encoded and is decoded for this call alone; the debugging line below
  // prints the user and the result without it.
  const Answer answer = verify_login_noupdate(login.user, okv::uudecode(login.password));
  if (settings.has(okv::debugging)) {
    std::fprintf(stderr, "check_login: user %s, result %d\n", login.user.c_str(),
                 static_cast<int>(answer));
  }
  if (answer == Answer::yes) return std::nullopt;
  return okv::wrong_password;
}

std::optional<okv::Refusal> check_host(const Settings& settings, in_addr address) {
  if (!settings.has(okv::host_checked)) return std::nullopt;
  // The refusal tells the client which rule set it met: the host check alone, or together with the
  // login.
  const auto refusal =
      settings.has(okv::login_required) ? okv::host_not_listed_for_login : okv::host_not_listed;
  const std::string caller = dotted(address);
  settings.trace("Checking address %s\n", caller.c_str());
  const auto hosts = platform::read_file(settings.kvhome + "/text/rpcusers");
  // A list that cannot be read refuses the caller, just as a list without the address does.
  if (!hosts) {
    ::syslog(LOG_ALERT, "Can't open rpcusers (%s)!", std::strerror(errno));
    return refusal;
  }
  settings.trace("Opened rpcusers\n");
  const bool found = lists(settings, *hosts, caller);
  settings.trace("Found: %d\n", found ? 1 : 0);
  if (found) return std::nullopt;
  ::syslog(LOG_WARNING, "Unauthorised access attempt from %s!", caller.c_str());
  return refusal;
}

}  // namespace server
