/*
 * Works on paths as text: the system is asked only for the current directory and the environment,
 * so links are not followed and a path need not exist. zrutxf and zruffrpd put a base in front of
 * a relative name and hand the result to zrnpath, which takes a path apart at its slashes and
 * joins what is left, unless is_normal finds nothing to do. zruflcmp does not normalise, so its
 * callers should pass paths that are.
 */
#include "engine/base/paths.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/environment.h"

namespace orvex {
namespace {

constexpr Site full_path_site{386};
constexpr int most_slashes_normalised = 39;

std::string_view without_trailing_slash(std::string_view path) {
  return path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
}

// The slash must follow at once, so /ab is not below /a.
bool lies_below(std::string_view path, std::string_view directory) {
  return path.starts_with(directory) && path.substr(directory.size()).starts_with('/');
}

/// Whether normalising would give the path back as it is: it has no empty, "." or ".." component
/// but the root's. Nearly every path that a job makes is such, and is then not taken apart.
bool is_normal(std::string_view path) {
  if (path == "/") return true;
  if (path.empty() || path.ends_with('/')) return false;
  for (std::size_t start = path.starts_with('/') ? 1 : 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Keeps the root's own slash: /x gives /, while a/b gives a.
  return std::string(path.substr(0, std::max<std::size_t>(slash, 1)));
}

std::string joined_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && !path.ends_with('/')) path += '/';
  return path.append(name);
}

std::vector<std::string> split_at(std::string_view list, char separator) {
  std::vector<std::string> parts;
  for (std::size_t end; (end = list.find(separator)) != std::string_view::npos;) {
    parts.emplace_back(list.substr(0, end));
    list.remove_prefix(end + 1);
  }
  // What follows the last separator, even when empty: n separators give n + 1 parts.
  parts.emplace_back(list);
  return parts;
}

void zrnpath(std::string& path) {
  // A path with 40 slashes or more is left just as it is.
  if (std::ranges::count(path, '/') > most_slashes_normalised || is_normal(path)) return;
  const bool absolute = path.starts_with('/');
  std::vector<std::string> kept;
  for (auto& component : split_at(path, '/')) {
    if (component.empty() || component == ".") continue;
    // A .. takes back the component before it: /a/b/../c becomes /a/c. At the front it is kept in
    // a relative path, as in ../x, and dropped in an absolute one, since nothing lies above the
    // root.
    if (component == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (component != ".." || !absolute) {
      kept.push_back(std::move(component));
    }
  }
  path = absolute ? "/" : "";
  for (const auto& component : kept) path = joined_path(path, component);
  if (path.empty()) path = ".";
}

std::string zrutxf(const std::string& name) {
  std::string path = name.starts_with('/') ? name : joined_path(zrugwd().value_or(""), name);
  zrnpath(path);
  return path;
}

int zruffrpd(ZRAPIH* api, std::string_view name, std::string_view base, std::string& path) {
  std::string full = std::string(name.starts_with('/') ? "" : base).append(name);
  // The length is measured before normalising, and a failure leaves path as it was.
  if (full.size() > longest_path) {
    zreserr(api, Error::too_long, full_path_site);
    return 0;
  }
  zrnpath(full);
  path = std::move(full);
  return static_cast<int>(path.size());
}

PathRelation zruflcmp(std::string_view first, std::string_view second) {
  // The root becomes empty here, which lets /a count as below it.
  first = without_trailing_slash(first);
  second = without_trailing_slash(second);
  if (first == second) return PathRelation::same;
  if (lies_below(first, second)) return PathRelation::first_below;
  return lies_below(second, first) ? PathRelation::second_below : PathRelation::unrelated;
}

std::optional<std::string> zrugwd() {
  std::array<char, PATH_MAX> directory;
  if (!::getcwd(directory.data(), directory.size())) return std::nullopt;
  return directory.data();
}

std::optional<std::string> zrugenv(const char* name) { return platform::environment(name); }

}  // namespace orvex
