/*
 * Finds which server holds a collection by walking a path of "node/transport" entries parted by
 * semicolons. Lookup asks each server over a connection from zrnconn; an entry without a node goes
 * to the transport's naming service, and from there to the listed nodes if the map is missing. The
 * walk stops at the first server that knows the collection or reports an error of its own. Servers
 * out of reach are remembered, so that the final error can tell a collection that is unknown from
 * one that could not be looked for.
 */
#include "engine/store/remote/nodes.h"

#include "engine/base/messages.h"
#include "engine/base/paths.h"
#include "engine/base/text.h"
#include "engine/store/remote/connections.h"
#include "engine/store/remote/transports.h"

namespace orvex {
namespace {

constexpr Site find_site{237};
constexpr Site node_path_site{1062};
constexpr Site transport_site{1293};

constexpr int default_node_path_message = 114;
constexpr std::size_t longest_prefix = 3;

class Lookup {
 public:
  Lookup(ZRAPIH* api, std::string_view name, ZRCFGLOC& location)
      : api_(api), name_(name.substr(0, name.find('@'))), location_(location) {
    // "books@host1" gives the name "books" and the node "host1". In "books@" the node is present
    // but empty, which differs from a name without an at sign.
    if (name_.size() < name.size()) named_node_ = name.substr(name_.size() + 1);
  }

  int run(std::string_view path);

 private:
  // A server that cannot be reached is passed over; one that reports an error ends the look-up.
  enum class Answer { found, unknown, unreachable, refused };

  static bool is_final(Answer answer) {
    return answer == Answer::found || answer == Answer::refused;
  }
  Answer note(Answer answer);
  Answer ask(const NodeEntry& entry);
  Answer ask_naming_service(const std::string& transport_text);
  Answer ask_listed_nodes(const Transport& transport, const std::string& transport_text);
  Answer walk(std::string_view path);
  Answer try_every_transport(std::string_view path);

  ZRAPIH* api_;
  std::string name_;
  std::optional<std::string> named_node_;
  ZRCFGLOC& location_;
  std::optional<ZRCFGLOC> place_for_new_;
  std::optional<ZRERR> failure_;
};

Lookup::Answer Lookup::note(Answer answer) {
  // Copies the error now, because later requests may replace it. With several unreachable servers
  // the last one's error is kept.
  if (answer == Answer::unreachable) failure_ = *api_;
  return answer;
}

Lookup::Answer Lookup::ask(const NodeEntry& entry) {
  if (entry.node.empty()) return ask_naming_service(entry.transport);
  Answer answer = Answer::unreachable;
  if (ZRNFB* connection = zrnconn(api_, entry.node, entry.transport)) {
    // Failure with a network error leaves the answer at unreachable. Only unknown_collection
    // counts as unknown; other errors from the server are final.
    if (zrrnfgfnd(api_, connection, name_, location_, named_node_.has_value()) == 0) {
      answer = Answer::found;
    } else if (zregerr(api_) != Error::network) {
      answer = zregerr(api_) == Error::unknown_collection ? Answer::unknown : Answer::refused;
    }
    const ErrorKeeper keeper(api_);
    // After a find the connection stays open even if it is transient, so the next zrnconn to this
    // node can reuse it. Otherwise a transient one closes when this was its last use.
    zrnucon(api_, connection,
            answer == Answer::found ? Release::keep : Release::close_if_transient);
  }
  if (answer != Answer::unknown || named_node_) {
    location_.node = entry.node;
    location_.transport = entry.transport;
  }
  return note(answer);
}

Lookup::Answer Lookup::ask_naming_service(const std::string& transport_text) {
  std::string_view text = transport_text;
  take_prefix(text, '!');
  const Transport* transport = zrnfsrch(text);
  if (!transport) {
    fail(api_, NetworkError::unknown_name, transport_site);
    return note(Answer::unreachable);
  }
  if (transport->find(api_, text, name_, location_) == 0) {
    // The service was given the text without its "!", so the full text is put back here; a later
    // zrnconn needs the mark to open a transient connection.
    location_.transport = transport_text;
    return Answer::found;
  }
  // A missing map says nothing about the collection, so the servers are asked one by one. A map
  // that lacks the name settles the matter as unknown.
  if (failed_with(api_, NetworkError::no_map)) return ask_listed_nodes(*transport, transport_text);
  return failed_with(api_, NetworkError::not_found) ? Answer::unknown : note(Answer::unreachable);
}

Lookup::Answer Lookup::ask_listed_nodes(const Transport& transport,
                                        const std::string& transport_text) {
  Answer answer = Answer::unknown;
  const auto visit = [&](const std::string&, const std::string& node) {
    // The last node asked decides the answer, but an unreachable one before it has already been
    // noted.
    answer = ask({node, transport_text});
    return is_final(answer);
  };
  std::string_view text = transport_text;
  take_prefix(text, '!');
  if (transport.list(api_, text, visit, Listing::nodes) >= 0) return answer;
  return failed_with(api_, NetworkError::no_map) ? Answer::unknown : note(Answer::unreachable);
}

Lookup::Answer Lookup::try_every_transport(std::string_view path) {
  while (const auto entry = zrnpcomp(path)) {
    const Answer answer = ask({*named_node_, entry->transport});
    if (is_final(answer)) return answer;
    // The first server that answers unknown also tells where a new collection would go. It is
    // copied because later requests write to the same location.
    if (answer == Answer::unknown && !place_for_new_) place_for_new_ = location_;
  }
  return Answer::unknown;
}

Lookup::Answer Lookup::walk(std::string_view path) {
  bool last_skipped = false;
  for (std::string_view rest = path; const auto entry = zrnpcomp(rest);) {
    // With "books@host2" and the path "host1/x", the only entry is skipped, and host2 is then
    // asked over x. The second pass depends on the path's last entry alone.
    last_skipped = named_node_ && entry->node != *named_node_;
    if (last_skipped) continue;
    if (const Answer answer = ask(*entry); is_final(answer)) return answer;
  }
  return last_skipped ? try_every_transport(path) : Answer::unknown;
}

int Lookup::run(std::string_view path) {
  const Answer answer = walk(path);
  if (is_final(answer)) return answer == Answer::found ? 0 : -1;
  // The call still fails with unknown_collection, but the location is filled for a caller that
  // wants to create the collection there.
  if (place_for_new_) location_ = *place_for_new_;
  if (place_for_new_ || !failure_) return fail(api_, Error::unknown_collection, find_site);
  zressav(api_, *failure_);
  return -1;
}

}  // namespace

std::optional<std::string> node_path(ZRAPIH* api) {
  auto path = zrugenv("ZRNPATH");
  if (!path) {
    path = message_text(api, default_node_path_message);
    if (!path || path->starts_with('#')) return std::nullopt;
    // For text of nothing but blanks the search gives npos, and adding 1 wraps to 0, so all is
    // erased and no path is returned.
    path->erase(path->find_last_not_of(" \n") + 1);
  }
  return path->empty() ? std::nullopt : path;
}

int zrngnpth(ZRAPIH* api, std::string& path, std::size_t size) {
  path = node_path(api).value_or("");
  if (path.empty()) return -1;
  if (path.size() < size) return 0;
  // The size counts a closing null. With "ab;cd;ef" and size 6 the cut falls on the semicolon at
  // 5, leaving "ab;cd"; without a semicolon in range nothing is left. Size 0 is kept apart because
  // taking 1 from it would wrap.
  const std::size_t end = size == 0 ? path.npos : path.rfind(';', size - 1);
  path.erase(end == path.npos ? 0 : end);
  return fail(api, Error::too_long, node_path_site);
}

std::optional<NodeEntry> zrnpcomp(std::string_view& path) {
  while (take_prefix(path, ';')) continue;
  if (path.empty()) return std::nullopt;
  const std::string_view entry = path.substr(0, path.find(';'));
  path.remove_prefix(entry.size());
  const std::string_view node = entry.substr(0, entry.find('/'));
  // "a/" and "a" both take the first transport of the table. "/x" gives an empty node with
  // transport x, which Lookup sends to the naming service.
  const bool has_transport = node.size() + 1 < entry.size();
  return NodeEntry{std::string(node), std::string(has_transport ? entry.substr(node.size() + 1)
                                                                : zrnftabp().front().name)};
}

int zrnfind(ZRAPIH* api, std::string_view name, ZRCFGLOC& location, std::string_view path) {
  return Lookup(api, name, location).run(path);
}

int zrrnfgfnd(ZRAPIH* api, ZRNFB* connection, std::string_view name, ZRCFGLOC& location,
              bool node_is_named) {
  const int status =
      ask_server(api, connection, "2si", Request::find_collection, name, node_is_named);
  // When the node was named, the texts are read even after an error status, so the location is
  // filled although the result is -1. A broken connection has nothing more to read.
  const bool texts_follow = status == reply_ok || (node_is_named && !connection->broken);
  if (texts_follow && zrnscanf(api, connection, "sss", location.path, location.directory,
                               BoundedText{location.prefix, longest_prefix}) != 0) {
    return -1;
  }
  return status < 0 ? -1 : 0;
}

}  // namespace orvex
