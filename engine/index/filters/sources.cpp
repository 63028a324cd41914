// The two filters that can be a chain's innermost: "s" and "rl".
#include "engine/base/file_stream.h"
#include "engine/index/filters/filters.h"
#include "engine/store/document.h"

namespace orvex {
namespace {

// A log from a server has the offset into its buffer, and one word of the server's.
constexpr int remote_log_words = 2;

void describe_source(ZRFDESC& layer, ZRFILE::Shape shape) {
  layer.flags = FilterFlag::reads_file | FilterFlag::no_saved_position;
  layer.buffer_size = static_cast<int>(std::min(shape.buffer_size, largest_filter_area));
  layer.position_words = static_cast<int>(shape.position_words);
}

// "rl/name", "rl/name@node" or "rl/node/name".
bool find_logged_collection(const FilterCall& call, ZRCFGLOC& location) {
  constexpr std::size_t name_start = std::string_view("rl/").size();
  std::string name(call.text.substr(std::min(name_start, call.text.size())));
  if (const std::size_t slash = name.find('/'); slash != name.npos) {
    name = name.substr(slash + 1) + '@' + name.substr(0, slash);
  }
  return zrfgsh(call.api, name, location) == 0;
}

}  // namespace

int describe_file_filter(FilterCall& call) {
  describe_source(call.layer, zrfsin(call.text));
  return 0;
}

int open_file_filter(const FilterCall& call, Stream& chain) {
  FileStreamPointer file;
  const int result = zrfsop(call.api, call.parent, call.text, file);
  chain = std::move(file);
  return result;
}

int zrfrlfin(FilterCall& call) {
  describe_source(call.layer, zrfsin("s"));
  ZRCFGLOC location;
  if (!find_logged_collection(call, location)) return 1;
  if (location.is_remote()) call.layer.position_words = remote_log_words;
  return 0;
}

int zrfrlfop(const FilterCall& call, Stream& chain) {
  ZRCFGLOC location;
  if (find_logged_collection(call, location)) chain = zrblop(call.api, location);
  return chain ? 0 : -1;
}

}  // namespace orvex
