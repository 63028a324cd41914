// What a collection may be called. The name becomes part of file names and of the lines of a
// configuration, and the search server passes it on as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t longest_collection_name = 10;

/// Empty when the name may be a collection's; else the rule that it breaks, in words for an
/// administrator ("a name has at most 10 characters").
std::string broken_name_rule(std::string_view name);

/// Empty when the node of "collection@node" may be the name or the address of a host, as the
/// transport takes it; else the rule that it breaks, in words for an administrator ("a node has at
/// least one character").
std::string broken_node_rule(std::string_view node);

}  // namespace platform
