// Who is calling, and whether they may come in.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

#include "server/protocol/records.h"
#include "server/settings.h"

namespace server {

struct Caller {
  in_addr address{};
  /// Whatever the owner of the address claims: good for messages and the log, for nothing else.
  std::string host_name;
};

/// Nothing for a peer whose address has no name.
std::optional<Caller> identify_caller(const Settings& settings, int connection);

/// The checks that options -l and -a ask for. Each gives nothing when it has no objection.
std::optional<okv::Refusal> check_login(const Settings& settings, const okv::okv_start& login);
std::optional<okv::Refusal> check_host(const Settings& settings, in_addr address);

}  // namespace server
