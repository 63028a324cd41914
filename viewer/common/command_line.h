// The command line of a viewer that runs by itself:
//
//   tessel -f file [-t type] [-n name] [-c collection]
#pragma once

#include <optional>
#include <span>
#include <string>

#include "viewer/common/document.h"

namespace viewer {

/// Takes the arguments after the program's name. Nothing when they name no file. Whatever is not
/// understood is skipped: the search GUI passes on its own options.
std::optional<Document> parse_args(std::span<const std::string> arguments);

}  // namespace viewer
