/*
 * Reads the name file and the query file whole and makes a Request of them, with the hit limit
 * taken from the last argument.
 */
#include "trawl/request.h"

#include <cstdio>
#include <cstdlib>

#include "engine/base/paths.h"
#include "platform/files.h"

namespace trawl {
namespace {

std::optional<std::string> read_or_complain(const char* path) {
  auto text = platform::read_file(path);
  if (!text) std::fprintf(stderr, "Can't open %s\n", path);
  return text;
}

std::optional<int> browse_start_of(const std::string& query) {
  if (!query.starts_with("browse")) return std::nullopt;
  const std::string line = query.substr(0, query.find('\n'));
  const std::size_t word_end = line.find_first_of(" \t");
  // "browse 4" gives 4; a bare "browse" or a negative number gives 0.
  return word_end == std::string::npos ? 0 : std::max(std::atoi(line.c_str() + word_end), 0);
}

}  // namespace

std::optional<Request> read_request(std::span<char*> arguments) {
  enum Argument { program, names_file, query_file, most_documents, argument_count };
  if (arguments.size() != argument_count) {
    std::fprintf(stderr, "Usage:  %s cname query maxdocs\n", arguments[program]);
    return std::nullopt;
  }
  const auto names = read_or_complain(arguments[names_file]);
  // After a failure on the names the query file isn't tried, so one message appears.
  const auto query = names ? read_or_complain(arguments[query_file]) : std::nullopt;
  if (!query) return std::nullopt;

  Request request{orvex::split_at(*names, '\n'), *query, browse_start_of(*query),
                  std::atoi(arguments[most_documents])};
  // A newline at the end of the file leaves an empty last name, which is no collection.
  if (request.collections.back().empty()) request.collections.pop_back();
  return request;
}

}  // namespace trawl
