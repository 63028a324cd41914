#include "engine/index/filters/zone_tables.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/collection_map.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"

namespace orvex {
namespace {

constexpr std::size_t most_literals = 40;
constexpr std::size_t most_zones = 120;

std::string real_path(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
  return real ? real.get() : path;
}

void load_literals(ZoneTables& tables, const std::string& path) {
  const auto text = platform::read_file(path);
  if (!text) {
    tables.log("Couldn't open literal file (%s)\nIndexing WITHOUT literals!\n", path.c_str());
    return;
  }
  auto lines = platform::lines_of(*text);
  lines.resize(std::min(lines.size(), most_literals));
  for (const std::string_view line : lines) {
    if (line != "\n") tables.literals.emplace_back(platform::without_newline(line));
  }
}

std::string collection_of(const ZoneTables& tables, const std::string& home,
                          const std::string& document) {
  if (const auto name = platform::environment("CNAME")) return *name;
  const std::string data = real_path(home + "/data") + '/';
  for (const std::string& path : {document, real_path(document)}) {
    const std::size_t found = path.find(data);
    if (found == path.npos) continue;
    const std::size_t start = found + data.size();
    return path.substr(start, path.find('/', start) - start);
  }
  tables.log("ZUVEZOZI: Couldn't determine ZONE!\n");
  return "";
}

void load_zones(ZoneTables& tables, const std::string& path, const std::string& collection) {
  const auto text = platform::read_file(path);
  if (!text) {
    tables.log("Couldn't open fullmapfile (%s)\nIndexing will be WRONG!\n", path.c_str());
    return;
  }
  // A bad line is left out; averin-admin names it.
  const auto map = platform::CollectionMap::read(*text);
  tables.log("Fullmapfile %s datasets\nScanning for zones...\n",
             map.has_datasets ? "has" : "does not have");
  for (const platform::MapEntry& line : map.entries) {
    if (tables.zones.size() == most_zones) break;
    tables.log(".cname: %s zone: %d label: %s\n", line.collection.c_str(), line.zone,
               line.label.c_str());
    if (line.collection != collection || line.pattern.empty()) continue;
    auto pattern = platform::Pattern::compile(line.pattern);
    tables.log("Pre-regcmp: %s After regcmp: %s\n", line.pattern.c_str(),
               pattern ? pattern->expression().c_str() : "(malformed)");
    if (pattern) tables.zones.push_back({std::move(*pattern), line.zone});
  }
}

}  // namespace

void ZoneTables::log(const char* format, ...) const {
  if (!verbose) return;
  std::va_list values;
  va_start(values, format);
  std::vfprintf(stderr, format, values);
  va_end(values);
}

std::optional<ZoneTables> ZoneTables::load(const std::string& document, std::string_view options) {
  const auto given_home = platform::environment("AVERINHOME");
  if (!given_home) return std::nullopt;
  const auto has_option = [&](char letter) { return options.find(letter) != options.npos; };
  ZoneTables tables{.writes_synopsis = !has_option('s'), .verbose = has_option('d')};
  if (has_option('s')) tables.log("ZUVEZOZI: synopsis writing OFF!\n");
  if (has_option('j')) tables.log("ZUVEZOZI: Parsing japanese text.\n");
  tables.log("ZUVEZOZI: Debugging regex's ON!\n");

  const std::string home = real_path(*given_home);
  load_literals(tables, home + "/text/literal");
  const std::string collection = collection_of(tables, home, document);
  tables.log("fn: %s Looking for zone: %s\n", document.c_str(), collection.c_str());
  load_zones(tables, home + "/text/fullmapfile", collection);
  return tables;
}

}  // namespace orvex
