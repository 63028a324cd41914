// The site's files that tell a client what there is: the dataset map, the literal terms and the
// greeting. Each is read afresh for every request.
#pragma once

#include <string>
#include <vector>

#include "server/protocol/records.h"
#include "server/settings.h"

namespace server {

/// The collections that a session may search and fetch from. Empty until the map has been read.
using AllowedCollections = std::vector<std::string>;

/// Both rebuild `allowed`, up to the first invalid line; without a map they leave it alone.
okv::okv_dataset load_dataset(const Settings& settings, AllowedCollections& allowed);
/// Reads only the collection names.
bool reload_cnames(const Settings& settings, AllowedCollections& allowed);

/// Logs each line of the map that the indexer leaves out, and a map that gives no dataset, as the
/// server starts; gives what it logged. What is served is read as above.
std::vector<std::string> report_map_faults(const Settings& settings);

okv::okv_literals load_literals(const Settings& settings);
okv::okv_comments load_greeting(const Settings& settings);

}  // namespace server
