#include "admin/indexing/causes.h"

#include <netdb.h>

#include "engine/store/remote/packets.h"

namespace admin {

using namespace orvex;

std::string cause(ZRAPIH* api) {
  switch (zregerr(api)) {
    case Error::no_space:
      return "the disk is full";
    case Error::file_too_big:
      return "a file has reached its size limit";
    case Error::no_memory:
      return "there is not enough memory";
    case Error::no_access:
      return "permission was denied";
    case Error::update_unfinished:
    case Error::locked:
    case Error::catalog_held:
      return "another process is working on the collection";
    case Error::contents_differ:
      return "the stop list has changed, which needs --rebuild";
    case Error::index_damaged:
      return "the index is damaged, which needs --rebuild";
    case Error::not_for_sets:
      return "it is a set of collections";
    default:
      return "engine error " + std::to_string(number_of(zregerr(api)));
  }
}

std::string remote_cause(ZRAPIH* api, std::string_view node) {
  const std::string error = "engine error " + std::to_string(number_of(zregerr(api)));
  const std::string at_node(node);
  if (zregerr(api) == Error::unsupported) {
    return error +
           ": no engine server is asked, since there is no node path; set ZRNPATH to the "
           "servers' nodes, separated by ';', as in ZRNPATH=" +
           at_node + " or, with a port, ZRNPATH=" + at_node + "/tcpPORT";
  }
  if (zregerr(api) != Error::network) return cause(api);
  switch (static_cast<NetworkError>(zregsub(api))) {
    case NetworkError::refused:
      return error + ": " + at_node + " refused the connection";
    case NetworkError::unknown_host:
      return error + ": " + at_node + " is not a known host";
    case NetworkError::closed:
      return error + ": " + at_node + " closed the connection";
    case NetworkError::protocol:
      return error + ": " + at_node + " does not answer as an engine server does";
    case NetworkError::cannot_receive:
      return error + ": nothing could be received from " + at_node;
    case NetworkError::cannot_send:
      return error + ": nothing could be sent to " + at_node;
    case NetworkError::login_refused:
      return error + ": " + at_node + " refused the login";
    case NetworkError::unknown_name:
      return error + ": the node path names a transport that is not known, for " + at_node;
    case NetworkError::system_call:
      return error + ": a system call failed on the way to " + at_node +
             (::getservbyname("orvex", "tcp")
                  ? ""
                  : "; a node without a port, as in ZRNPATH=" + at_node +
                        ", needs the service \"orvex\" in the services database");
    default:
      return error + ": the connection with " + at_node + " failed (" +
             std::to_string(zregsub(api)) + ")";
  }
}

}  // namespace admin
