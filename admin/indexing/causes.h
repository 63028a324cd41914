// What an engine error means to an administrator, in words that end a sentence.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/context.h"

namespace admin {

std::string cause(orvex::ZRAPIH* api);
/// The same for a job on the engine server at `node`, whose connection may have failed.
std::string remote_cause(orvex::ZRAPIH* api, std::string_view node);

}  // namespace admin
