/*
 * Looks up collections and servers in NIS maps, through a client library that is loaded when first
 * needed. zrnypfnd asks for a single key and builds a location from its value, while zrnyplst
 * reads a whole map and shows the entries to a visitor. Both go through the NamingService in the
 * api's state, which returns its failures as values; the two callers turn them into errors.
 */
#include "engine/store/remote/naming.h"

#include <dlfcn.h>
#include <rpcsvc/ypclnt.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/base/paths.h"
#include "platform/text.h"

namespace orvex {
namespace {

constexpr Site find_site{1289};
constexpr Site list_site{1290};

constexpr std::size_t longest_node = 79;

// Linking the client would load it, the RPC library and Kerberos for every search.
template <typename Function>
Function* client_function(const char* name) {
  // Opened at the first call and never closed, so the function pointers stay valid. A failed
  // opening is remembered too: later calls get null without another try.
  static void* const library = ::dlopen("libnsl.so.2", RTLD_LAZY);
  return library ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

const char* default_domain() {
  auto* get = client_function<decltype(yp_get_default_domain)>("yp_get_default_domain");
  char* domain = nullptr;
  return get && get(&domain) == 0 && domain && *domain ? domain : nullptr;
}

struct Enumeration {
  NamingService::Entries& entries;
  std::optional<NetworkError> error;
};

// Called by yp_all for each entry, and once more with a status that tells why there are no more. A
// result other than 0 stops the enumeration. YPERR_NOMORE is the ordinary end, so it stops without
// noting an error.
int collect(int status, char* key, int key_size, char* value, int value_size, char* data) {
  auto& enumeration = *reinterpret_cast<Enumeration*>(data);
  const int error = client_function<decltype(ypprot_err)>("ypprot_err")(status);
  if (error == 0) {
    enumeration.entries.emplace_back(std::string(key, key_size), std::string(value, value_size));
  } else if (error != YPERR_NOMORE) {
    enumeration.error = error == YPERR_MAP ? NetworkError::no_map : NetworkError::system_call;
  }
  return error != 0;
}

std::string map_name(Listing kind, std::string_view text) {
  return (kind == Listing::nodes ? "zrnodes" : "zrcnames") + std::string(transport_detail(text));
}

// All of a value that has no at sign.
std::string host_in(std::string_view value) {
  // Without an at sign, find gives npos, and adding 1 wraps to 0, which keeps the whole value.
  return std::string(platform::without_newline(value.substr(value.find('@') + 1)));
}

}  // namespace

std::optional<NetworkError> NamingService::match(const std::string& map, const std::string& key,
                                                 std::string& value) {
  const char* domain = default_domain();
  auto* look_up = client_function<decltype(yp_match)>("yp_match");
  if (!domain || !look_up) return NetworkError::system_call;
  char* found = nullptr;
  int size = 0;
  const int result =
      look_up(domain, map.c_str(), key.c_str(), static_cast<int>(key.size()), &found, &size);
  if (result == YPERR_KEY) return NetworkError::not_found;
  if (result != 0) return result == YPERR_MAP ? NetworkError::no_map : NetworkError::system_call;
  // On success yp_match leaves the caller a value from malloc, which must go back through free.
  const std::unique_ptr<char, void (*)(void*)> owned(found, std::free);
  value.assign(found, size);
  return std::nullopt;
}

std::optional<NetworkError> NamingService::all(const std::string& map, Entries& entries) {
  const char* domain = default_domain();
  auto* enumerate = client_function<decltype(yp_all)>("yp_all");
  if (!domain || !enumerate) return NetworkError::system_call;
  Enumeration enumeration{entries};
  const ypall_callback callback{collect, reinterpret_cast<char*>(&enumeration)};
  const int result = enumerate(domain, map.c_str(), &callback);
  // What collect noted goes before the result of yp_all, since it tells a missing map from other
  // failures. Entries gathered before a failure stay in the vector.
  return enumeration.error || result == 0 ? enumeration.error : NetworkError::system_call;
}

int zrnypfnd(ZRAPIH* api, std::string_view text, std::string_view name, ZRCFGLOC& location) {
  std::string value;
  const auto error = api->state.get<NamingService>().match(map_name(Listing::collections, text),
                                                           std::string(name), value);
  if (error) return fail(api, *error, find_site);
  const std::string path = value.substr(0, value.find('@'));
  // For example, "/data/books/alpha@host1" gives the path "/data/books/alpha", the directory
  // "/data/books/" and the node "host1". The directory keeps its last slash.
  const ZRCFGLOC found{path, path.substr(0, path.rfind('/') + 1), "", host_in(value),
                       std::string(text)};
  // The path equals the value when there is no at sign, and the directory is empty when the path
  // has no slash. The caller's location is untouched unless all these tests pass.
  if (path == value || found.directory.empty() || found.node.empty() ||
      path.size() > longest_path || found.node.size() > longest_node) {
    return fail(api, NetworkError::bad_map_entry, find_site);
  }
  location = found;
  return 0;
}

int zrnyplst(ZRAPIH* api, std::string_view text, const ListingVisitor& visit, Listing kind) {
  NamingService::Entries entries;
  if (const auto error = api->state.get<NamingService>().all(map_name(kind, text), entries)) {
    return fail(api, *error, list_site);
  }
  const auto own_name = own_host_name();
  // Visitors see the entries in the reverse of the order in which the map gave them.
  std::ranges::reverse(entries);
  for (const auto& [key, value] : entries) {
    const std::string node = kind == Listing::nodes ? key : host_in(value);
    if (node == own_name || node.empty() || node.size() > longest_node) continue;
    // A result other than 0 from the visitor ends the listing and is handed to the caller, so a
    // visitor can stop at a match.
    if (const int result = visit(kind == Listing::nodes ? "" : key, node)) return result;
  }
  return 0;
}

}  // namespace orvex
