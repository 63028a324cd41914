// What an engine error means to an administrator, in words that end a sentence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/context.h"

namespace admin {

std::string cause(orvex::ZRAPIH* api);
/// The same for a job on the engine server at `node`, whose connection may have failed.
std::string remote_cause(orvex::ZRAPIH* api, std::string_view node);
/// Where the file system of the first of `paths` that lies on a read-only one is mounted; empty
/// when none does. A path that is not there yet is judged by the nearest directory above it.
std::string read_only_file_system(const std::vector<std::string>& paths);
/// Why this user may not change the first of `paths` that it may not read and write, as "this
/// user may not write PATH"; empty when it may change them all. A path that is not there yet
/// needs a directory above it that may be written.
std::string denied_access(const std::vector<std::string>& paths);

}  // namespace admin
