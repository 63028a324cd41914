// What the command line asks for:  trawl cname query maxdocs
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trawl {

struct Request {
  std::vector<std::string> collections;
  std::string query;
  /// Set when the query file says "browse N": list every document, from the N-th on.
  std::optional<int> browse_start;
  int most_documents = 0;
};

/// Nothing, after a message, when the arguments are wrong or their files cannot be read.
std::optional<Request> read_request(std::span<char*> arguments);

}  // namespace trawl
