/*
 * Picks a transport from a fixed table by the start of a text and passes the whole text on to its
 * open or serve function; a text that names none sets the error and gives null.
 */
#include "engine/store/remote/transports.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/store/remote/naming.h"
#include "platform/text.h"

namespace orvex {
namespace {

constexpr Site open_site{242};
constexpr Site serve_site{247};

constexpr Transport transports[] = {{"tcp", zrntcpop, zrntcpsv, zrnypfnd, zrnyplst}};

const Transport* usable_transport(ZRAPIH* api, std::string_view text, Site who) {
  const Transport* transport = zrnfsrch(text);
  // An empty text matches no name either, so both errors come with a null result.
  if (text.empty()) {
    zreserr(api, Error::bad_argument, who);
  } else if (!transport) {
    fail(api, NetworkError::unknown_name, who);
  }
  return transport;
}

}  // namespace

std::span<const Transport> zrnftabp() { return transports; }

const Transport* zrnfsrch(std::string_view text) {
  const auto* found = std::ranges::find_if(transports, [&](const Transport& each) {
    // Only as many characters as the name has are compared, so "TCP5000" finds "tcp" and "tc"
    // finds nothing.
    return platform::compare_ignoring_case(text.substr(0, each.name.size()), each.name) == 0;
  });
  return found == std::end(transports) ? nullptr : found;
}

std::string_view transport_detail(std::string_view text) {
  return {std::ranges::find_if_not(text, is_letter), text.end()};
}

std::unique_ptr<ZRNFB> zrnopen(ZRAPIH* api, std::string_view node, std::string_view text) {
  const Transport* transport = usable_transport(api, text, open_site);
  return transport ? transport->open(api, node, text) : nullptr;
}

std::unique_ptr<ZRNFB> zrnserve(ZRAPIH* api, std::string_view text) {
  const Transport* transport = usable_transport(api, text, serve_site);
  return transport ? transport->serve(api, text) : nullptr;
}

}  // namespace orvex
