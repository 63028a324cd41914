// The sub-searches that run on remote engine servers.
#pragma once

#include <string_view>

#include "engine/search/session.h"

namespace orvex {

/// Starts them, sending each server the query when it asks for it.
bool start_remote_searches(ZRSEARCH& search, std::string_view query, std::int32_t remote_value);

struct RemoteWait {
  bool until_done;
  /// Ask the servers to finish with what they have.
  bool hurry;
};

/// Takes in what the servers have reported, and clears `idle` if there was anything. 0, or the
/// status of a sub-search that has failed, whose error is then the context's.
int poll_sub_searches(ZRSEARCH& search, RemoteWait wait, bool& idle);

/// Reads the rest of a server's report on a sub-search.
int zrnsinfo(ZRAPIH* api, ZRNFB* connection);

/// Fetches the servers' hits and merges them with the local ones.
bool merge_remote_results(ZRSEARCH& search);

/// Asks its server for the document of a remote hit; 0 on failure.
std::int32_t zrsbgcid(ZRSEARCH& search, const ZRHIT& hit);

/// Ends them: in good order, or without waiting for an answer.
void close_remote_searches(ZRSEARCH& search, int status, FirstFailure& steps);
void zrsbkill(ZRSEARCH& search);

}  // namespace orvex
