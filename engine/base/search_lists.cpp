#include "engine/base/search_lists.h"

#include <unistd.h>

#include <algorithm>

#include "engine/base/file_attributes.h"
#include "engine/base/format.h"
#include "engine/base/paths.h"
#include "platform/files.h"

namespace orvex {
namespace {

constexpr Site temporary_directory_site{396};
constexpr Site temporary_file_site{397};
constexpr Site process_lists_site{632};
constexpr Site given_list_site{706};
constexpr Site context_lists_site{1220};
constexpr Site context_search_site{1268};
constexpr Site usable_directory_site{1530};

constexpr std::size_t longest_home = 246;
constexpr int temporary_numbers = 1000;

struct SearchLists {
  std::string directories;
  std::optional<std::string> path;
  std::string engine_home;
  bool own_path_given = false;

  std::string of_kind(SearchKind kind) const {
    if (kind == SearchKind::as_given) return "";
    if (kind == SearchKind::engine_home) return engine_home;
    if (kind == SearchKind::path_only) return path.value_or("");
    if (path && kind == SearchKind::path_then_directories) return *path + ":" + directories;
    if (path && kind == SearchKind::directories_then_path && !own_path_given) {
      return directories + ":" + *path;
    }
    return directories;
  }
};

struct RefusedPath {
  std::string path;
};

struct TemporaryDirectory {
  std::string path;
};

struct SpillFile {
  RecordFile file;
  std::string path;
};

std::string installation_directory() {
  if (auto given = zrugenv("ORVEX")) return *given;
  const std::string text = platform::read_file("/etc/orvex").value_or("");
  return text.substr(0, std::min(text.find_first_of(" \n"), longest_path));
}

std::optional<SearchLists> lists_from_environment(ZRERR* state, Site who) {
  const auto here = zrugwd();
  const std::string home = zrugenv("HOME").value_or("");
  if (!here || home.size() > longest_home) {
    zreserr(state, here ? Error::too_long : Error::system_call, who);
    return std::nullopt;
  }
  const std::string installation = installation_directory();
  const std::string own_home = home.empty() ? "" : joined_path(home, "orvex");
  const std::string own_path = zrugenv("ORVPATH").value_or("");
  const auto own_entries = split_at(own_path, ':');

  SearchLists lists{.path = zrugenv("PATH"),
                    .engine_home = home.empty() ? installation : own_home,
                    .own_path_given = !own_path.empty()};
  const auto add = [&lists](const std::string& entry) {
    if (!entry.empty()) lists.directories += (lists.directories.empty() ? "" : ":") + entry;
  };
  const auto is_own = [&](const std::string& entry) {
    return std::ranges::count(own_entries, entry) > 0;
  };
  if (!is_own(*here)) add(*here);
  if (!is_own(own_home) && own_home != *here && own_home != installation) add(own_home);
  add(own_path);
  if (!is_own(installation) && installation != *here) add(installation);
  return lists;
}

int find_along(ZRAPIH* api, std::string_view name, std::string_view list, std::string& path,
               Site who) {
  const AttributeMask wanted = Attribute::regular | Attribute::readable;
  std::string& refused = api->state.get<RefusedPath>().path;
  refused.clear();
  for (const auto& directory : split_at(list, ':')) {
    std::string candidate = joined_path(directory, name);
    ZRFATTR found;
    zrecall(api);
    const bool looked = zrufgatr(api, candidate, no_slot, wanted, found) == 0;
    if (!looked && zregerr(api) != Error::no_access) continue;
    if (!looked || !found.flags.has(wanted)) {
      refused = std::move(candidate);
      return fail(api, Error::no_access, who);
    }
    path = std::move(candidate);
    return 0;
  }
  return fail(api, Error::not_found, who);
}

bool is_usable_directory(ZRAPIH* api, const std::string& path) {
  const AttributeMask wanted =
      Attribute::directory | Attribute::readable | Attribute::writable | Attribute::executable;
  const ErrorKeeper keeper(api);
  ZRFATTR found;
  return zrufgatr(api, path, no_slot, wanted, found) == 0 && found.flags.has(wanted);
}

// "zr", six digits of the process id, two of a counter in base 36, ".tmp".
std::string temporary_name(int number) {
  constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr int process_digits = 6;
  return "zr" + zrfmtl(::getpid(), Padding::zeros, process_digits) +
         digits[number / digits.size()] + digits[number % digits.size()] + ".tmp";
}

}  // namespace

int zrusdlst(ZRAPIH* api) {
  if (!api) return no_context;
  auto lists = lists_from_environment(api, context_lists_site);
  if (!lists) return -1;
  api->state.get<SearchLists>() = std::move(*lists);
  return 0;
}

bool has_search_lists(ZRAPIH* api) { return api->state.find<SearchLists>() != nullptr; }

std::optional<std::string> zrufullp(SearchKind kind) {
  ZRERR unrecorded;
  const auto lists = lists_from_environment(zrgapih ? zrgapih : &unrecorded, process_lists_site);
  return lists ? std::optional(lists->of_kind(kind)) : std::nullopt;
}

std::string refused_path(ZRAPIH* api) {
  const auto* refused = api->state.find<RefusedPath>();
  return refused ? refused->path : "";
}

int zrusfsch(ZRAPIH* api, std::string_view name, SearchKind kind, std::string& path) {
  if (name.empty()) return fail(api, Error::bad_argument, context_search_site);
  const auto* lists = api->state.find<SearchLists>();
  return find_along(api, name, lists ? lists->of_kind(kind) : "", path, context_search_site);
}

int zrutfi(ZRAPIH* api, std::string_view name, std::string_view list, std::string& path) {
  return name.empty() ? -1 : find_along(api, name, list, path, given_list_site);
}

std::optional<std::string> zruflfnd(std::string_view name, std::string_view list) {
  std::string path;
  if (!zrgapih || zrutfi(zrgapih, name, list, path) != 0) return std::nullopt;
  return path;
}

std::optional<std::string> zrutdn(ZRAPIH* api) {
  const std::string candidates[] = {zrugenv("ORVTEMP").value_or(""), "/tmp/", "/usr/tmp"};
  for (const auto& candidate : candidates) {
    if (is_usable_directory(api, candidate)) return joined_path(candidate, "");
  }
  zreserr(api, Error::not_found, temporary_directory_site);
  return std::nullopt;
}

int zrusdtmp(ZRAPIH* api) {
  auto directory = zrutdn(api);
  if (!directory) return -1;
  api->state.get<TemporaryDirectory>().path = std::move(*directory);
  return 0;
}

int zruttd(ZRAPIH* api, std::string& directory) {
  if (!api) return no_context;
  if (is_usable_directory(api, directory)) return 0;
  const auto* chosen = api->state.find<TemporaryDirectory>();
  const auto usable = chosen ? chosen->path : zrutdn(api);
  if (!usable) return fail(api, Error::not_found, usable_directory_site);
  directory = *usable;
  return 0;
}

int zrusftmp(ZRAPIH* api, std::string& path) {
  static int next_number = 0;
  const auto* chosen = api->state.find<TemporaryDirectory>();
  const std::string directory = path.empty() && chosen ? chosen->path : path;
  const OpenFlags flags =
      Open::read | Open::write | Open::close_on_exec | Open::exclusive | Open::private_mode;
  for (int tries = 0; tries < temporary_numbers; ++tries) {
    path = joined_path(directory, temporary_name(next_number));
    next_number = (next_number + 1) % temporary_numbers;
    if (const int slot = zrrfopen(api, path, flags); slot >= 0) {
      zrecall(api);
      return slot;
    }
    if (zregerr(api) != Error::exists) break;
  }
  path.clear();
  zreswho(api, temporary_file_site);
  return -1;
}

int zrrssopn(ZRAPIH* api) {
  std::string path;
  if (zruttd(api, path) != 0) return -1;
  RecordFile file(api, zrusftmp(api, path));
  if (!file) return -1;
  api->state.get<SpillFile>() = {std::move(file), std::move(path)};
  return 0;
}

int zrrsscls(ZRAPIH* api) {
  SpillFile spill = std::move(api->state.get<SpillFile>());
  FirstFailure steps(api);
  steps.check(zrrfcls(api, spill.file.release()) == 0);
  steps.check(zrrfdel(api, spill.path) == 0);
  return steps.result();
}

int spill_slot(ZRAPIH* api) { return api->state.get<SpillFile>().file.slot(); }

}  // namespace orvex
