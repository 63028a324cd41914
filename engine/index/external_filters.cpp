/*
 * Finds a filter by name in a text list and ties it to functions in a shared library. The first
 * search parses the list into the context's state. Later searches reuse those lines and the
 * library handles kept beside them. A matching line leads to its library, then to its entry
 * points, and `external_filter` makes the two functions into a filter. Such a filter keeps bare
 * addresses inside the library, so nothing made from it may be used once `zrfclean` has unloaded
 * the libraries.
 */
#include "engine/index/external_filters.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "engine/base/file_stream.h"
#include "engine/base/messages.h"
#include "engine/base/paths.h"
#include "engine/base/search_lists.h"
#include "engine/index/external_layer.h"
#include "platform/text.h"

namespace orvex {
namespace {

constexpr Site entry_point_site{1481};
constexpr Site library_site{1482};
constexpr Site list_site{1486};
constexpr Site message_site{1575};
constexpr Site load_site{1660};
constexpr Site symbol_site{1661};
constexpr Site unload_site{1662};

constexpr std::size_t message_room = 251;
// The star is matched as an ordinary character, and all three characters are replaced: "libzr*"
// becomes "libzrzr.so.004.1".
constexpr std::string_view library_stem = "zr*";
constexpr std::string_view versioned_ending = "zrzr.so.004.1";

// The order is that of the words on a line, and `longest_words` is indexed by it, so the two must
// change together.
enum Word { keyword_word, name_word, library_word, open_word, info_word, word_count };
constexpr std::array<std::size_t, word_count> longest_words{4, 31, 256, 31, 31};
using ListLine = std::array<std::string, word_count>;

// Libraries are keyed by the name as the list spells it, before any search for the file. Lines
// that spell it alike share one handle, which is unloaded once.
struct ExternalFilters {
  std::vector<ListLine> lines;
  std::map<std::string, void*> libraries;
};

// Messages are numbered from 1 and joined with nothing between them, so the line ends must be in
// the messages. Running out of numbers, told by `missing_item`, is the one good end. An empty
// message, or another error, gives no text at all.
std::optional<std::string> read_message_set(ZRAPIH* api, ZRMSGSET* set) {
  std::string text;
  std::string message;
  for (int number = 1; zrumget(api, set, number, message, message_room) >= 0; ++number) {
    if (message.empty()) {
      zreserr(api, Error::missing_item, message_site);
      return std::nullopt;
    }
    text += message;
  }
  return zregerr(api) == Error::missing_item ? std::optional(text) : std::nullopt;
}

std::optional<std::string> read_list_text(ZRAPIH* api) {
  // Once the set opens, the file is not tried, even if reading the set fails.
  if (std::unique_ptr<ZRMSGSET> set; zrumopn(api, "fiftab", set) == 0) {
    auto text = read_message_set(api, set.get());
    const ErrorKeeper keeper(api);
    zrumcls(api, std::move(set));
    return text;
  }
  std::string path;
  if (zrusfsch(api, "orvex.ezr", SearchKind::directories, path) != 0) return std::nullopt;
  const Stream file = zrfsopn(api, path, "s");
  if (!file) return std::nullopt;
  std::string text = read_rest(file.get());
  return file->failed() ? std::nullopt : std::optional(std::move(text));
}

// Takes exactly five words, parted by spaces or tabs, of printable ASCII and within their lengths.
// A line that is too short shows up as an empty word, and a sixth word fails the last test.
std::optional<ListLine> parse_line(std::string_view line) {
  constexpr std::string_view blanks = " \t";
  const auto is_visible = [](char c) { return c > ' ' && c <= '~'; };
  ListLine words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    line.remove_prefix(std::min(line.find_first_not_of(blanks), line.size()));
    words[i] = line.substr(0, line.find_first_of(blanks));
    line.remove_prefix(words[i].size());
    if (words[i].empty() || words[i].size() > longest_words[i]) return std::nullopt;
    if (!std::ranges::all_of(words[i], is_visible)) return std::nullopt;
  }
  const bool known = words[keyword_word] == "FIDF" || words[keyword_word] == "ELP";
  return known && line.find_first_not_of(blanks) == line.npos ? std::optional(words) : std::nullopt;
}

// All or nothing: `list` is replaced after the last line has passed, so one bad line leaves it as
// it was. A line of blanks alone is not an empty line and is a syntax error, as is a last line
// without its newline.
int read_list(ZRAPIH* api, std::vector<ListLine>& list) {
  const auto text = read_list_text(api);
  if (!text) return -1;
  std::vector<ListLine> lines;
  for (const std::string_view line : platform::lines_of(*text)) {
    if (!line.ends_with('\n')) return fail(api, Error::syntax, list_site);
    if (line == "\n" || line.starts_with('#')) continue;
    const auto words = parse_line(platform::without_newline(line));
    if (!words) return fail(api, Error::syntax, list_site);
    lines.push_back(*words);
  }
  list = std::move(lines);
  return 0;
}

int resolve(ZRAPIH* api, const ListLine& line, Filter& filter) {
  auto& libraries = api->state.get<ExternalFilters>().libraries;
  const std::string& name = line[library_word];
  // The handle is stored before the entry points are looked up. If one is missing the library
  // stays loaded, and the next attempt finds it here.
  if (void* loaded = nullptr; !libraries.contains(name)) {
    if (zrldll(api, name, loaded) != 0) return fail(api, Error::filter_library, library_site);
    libraries[name] = loaded;
  }
  if (line[open_word] == "-") return filter_without_open;
  void* open = nullptr;
  void* info = nullptr;
  if (zrgdll(api, libraries[name], line[open_word], open) != 0 ||
      (line[info_word] != "-" && zrgdll(api, libraries[name], line[info_word], info) != 0)) {
    return fail(api, Error::missing_entry_point, entry_point_site);
  }
  filter =
      external_filter(reinterpret_cast<ExternalOpen*>(open), reinterpret_cast<ExternalInfo*>(info));
  return 0;
}

std::vector<std::string> library_directories() {
  std::vector<std::string> directories;
  if (const auto home = zrugenv("ZRHOME")) directories.push_back(*home + "/lib");
  if (const auto path = zrugenv("LD_LIBRARY_PATH")) {
    std::ranges::move(split_at(*path, ':'), std::back_inserter(directories));
  }
  directories.insert(directories.end(), {"/lib", "/usr/lib", "/usr/local/lib"});
  return directories;
}

int loader_result(ZRAPIH* api, bool succeeded, Site who) {
  if (!succeeded) zreserr(api, Error::filter_library, who);
  return succeeded ? 0 : 1;
}

}  // namespace

// The first matching FIDF line wins over later ones of the same name. A list that failed to load,
// or that held no lines, is still empty here and is read again at the next call.
int find_external_filter(ZRAPIH* api, std::string_view text, Filter& filter) {
  const ZRERR before = *api;
  auto& lines = api->state.get<ExternalFilters>().lines;
  if (lines.empty() && read_list(api, lines) != 0) return -1;
  const auto line = std::ranges::find_if(lines, [&](const ListLine& each) {
    return each[keyword_word] == "FIDF" && zrfnmcmp(each[name_word], text) == 0;
  });
  const int result = line == lines.end() ? filter_unknown : resolve(api, *line, filter);
  // Even a good read of the message set ends with `missing_item` set, so a result of zero or more
  // puts back the error state found on entry.
  if (result >= 0) zressav(api, before);
  return result;
}

// The first directory with a readable file of that name wins, $ZRHOME/lib before the others. If
// none has it, the result is the path in the last directory, not an empty string, and the load
// then reports the failure.
std::string zrflname(ZRAPIH* api, std::string_view library) {
  std::string name(library);
  if (name.ends_with(library_stem)) {
    name.replace(name.size() - library_stem.size(), name.npos, versioned_ending);
  }
  if (name.starts_with('/')) return name;
  std::string path;
  for (const std::string& directory : library_directories()) {
    path = directory + '/' + name;
    ZRFATTR file;
    const bool exists = zrufgatr(api, path, no_slot, Attribute::readable, file) == 0;
    if (exists && file.flags.has(Attribute::readable)) break;
  }
  return path;
}

int zrldll(ZRAPIH* api, std::string_view library, void*& handle) {
  // With lazy binding, a function that the library itself lacks is noticed when it is first
  // called, not here.
  handle = ::dlopen(zrflname(api, library).c_str(), RTLD_LAZY);
  return loader_result(api, handle != nullptr, load_site);
}

int zrgdll(ZRAPIH* api, void* handle, const std::string& entry_point, void*& function) {
  function = ::dlsym(handle, entry_point.c_str());
  return loader_result(api, function != nullptr, symbol_site);
}

int zrudll(ZRAPIH* api, void* handle) {
  return loader_result(api, ::dlclose(handle) == 0, unload_site);
}

int zrfclean(ZRAPIH* api) {
  auto* filters = api->state.find<ExternalFilters>();
  if (!filters) return 0;
  filters->lines.clear();
  // An entry leaves the map only after its library is unloaded. On a failure that library and
  // those after it stay listed, and another call takes them up again.
  for (auto& libraries = filters->libraries; !libraries.empty();
       libraries.erase(libraries.begin())) {
    if (zrudll(api, libraries.begin()->second) != 0) return -1;
  }
  return 0;
}

}  // namespace orvex
