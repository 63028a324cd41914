/*
 * Puts the engine's last error, or the state of the file system, into words for the end of a
 * sentence. cause() and remote_cause() look the error up in constant tables and fall back on its
 * number when it has no entry. Both read it from the API when they are called, so they belong
 * right after the call that failed. read_only_file_system() and denied_access() leave the engine
 * alone and ask the operating system about paths, judging one that does not exist by its nearest
 * existing parent.
 */
#include "admin/indexing/causes.h"

#include <netdb.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "engine/base/paths.h"
#include "engine/store/remote/packets.h"

namespace admin {

using namespace orvex;

namespace {

// The words are views of literals, so they stay valid for as long as the program runs.
struct Cause {
  Error error;
  std::string_view words;
};

// Searched from the top, so the first entry for an error counts. Several errors may share their
// words when the user has the same thing to do about them.
constexpr Cause causes[] = {
    {Error::no_space, "the disk is full"},
    {Error::file_too_big, "a file has reached its size limit"},
    {Error::no_memory, "there is not enough memory"},
    {Error::no_access, "permission was denied"},
    {Error::update_unfinished, "another process is working on the collection"},
    {Error::locked, "another process is working on the collection"},
    {Error::catalog_held, "another process is working on the collection"},
    {Error::contents_differ, "the stop list has changed, which needs --rebuild"},
    {Error::index_damaged, "the index is damaged, which needs --rebuild"},
    {Error::not_for_sets, "it is a set of collections"},
    {Error::cannot_remove, "a moved file could not be removed from where it was"},
};

// What failed on the way to a node, in the words before and after the node's name.
struct ConnectionFailure {
  // One of the two texts is empty: for the node "alpha" the table gives "alpha refused the
  // connection" or "nothing could be sent to alpha".
  NetworkError failure;
  std::string_view before_node;
  std::string_view after_node;
};

constexpr ConnectionFailure connection_failures[] = {
    {NetworkError::refused, "", " refused the connection"},
    {NetworkError::unknown_host, "", " is not a known host"},
    {NetworkError::closed, "", " closed the connection"},
    {NetworkError::protocol, "", " does not answer as an engine server does"},
    {NetworkError::cannot_receive, "nothing could be received from ", ""},
    {NetworkError::cannot_send, "nothing could be sent to ", ""},
    {NetworkError::login_refused, "", " refused the login"},
    {NetworkError::unknown_name, "the node path names a transport that is not known, for ", ""},
    {NetworkError::system_call, "a system call failed on the way to ", ""},
};

std::string engine_error(ZRAPIH* api) {
  return "engine error " + std::to_string(number_of(zregerr(api)));
}

// A node named without a port is reached through the service's port.
std::string service_hint(NetworkError failure, const std::string& node) {
  // The hint is given only when the lookup of the service fails here too; otherwise the failed
  // system call had another reason.
  if (failure != NetworkError::system_call || ::getservbyname("orvex", "tcp")) return "";
  return "; a node without a port, as in ZRNPATH=" + node +
         ", needs the service \"orvex\" in the services database";
}

bool is_read_only(const std::string& path) {
  struct statvfs file_system {};
  // A path that statvfs() cannot examine counts as writable, so a failed question never puts the
  // blame on a read-only file system.
  return ::statvfs(path.c_str(), &file_system) == 0 && (file_system.f_flag & ST_RDONLY);
}

// A read-only bind mount may show a folder of a file system that is writable above it, on the
// same device.
std::string mount_point(std::string path) {
  // Climbs for as long as the parent is on the same device and read-only too. With a read-only
  // mount at /srv/docs, the path /srv/docs/orvex/a.cat climbs to /srv/docs and stops there,
  // because /srv is another device or can be written.
  struct stat status {};
  ::stat(path.c_str(), &status);
  for (std::string parent = directory_of(path); parent != path; parent = directory_of(path)) {
    struct stat above {};
    if (::stat(parent.c_str(), &above) != 0 || above.st_dev != status.st_dev ||
        !is_read_only(parent)) {
      break;
    }
    path = parent;
  }
  return path;
}

// Where a path that is not there yet would be made.
std::string nearest_existing(std::string path) {
  while (path != directory_of(path) && ::access(path.c_str(), F_OK) != 0) path = directory_of(path);
  // The loop also ends where directory_of() gives back its own argument, so it cannot run on at
  // the root.
  return path;
}

}  // namespace

std::string read_only_file_system(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (const std::string there = nearest_existing(path); is_read_only(there))
      return mount_point(there);
  }
  return "";
}

std::string denied_access(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::string there = nearest_existing(path);
    // Only a path that exists itself must be readable. For one still to be made, `there` is a
    // directory above it, which needs only to be writable.
    if (there == path && ::access(path.c_str(), R_OK) != 0) return "this user may not read " + path;
    if (::access(there.c_str(), W_OK) != 0) return "this user may not write " + there;
  }
  return "";
}

std::string cause(ZRAPIH* api) {
  const auto found = std::ranges::find(causes, zregerr(api), &Cause::error);
  return found != std::end(causes) ? std::string(found->words) : engine_error(api);
}

std::string remote_cause(ZRAPIH* api, std::string_view node) {
  const std::string error = engine_error(api);
  const std::string at_node(node);
  // Comes before the network errors, since here no connection was tried and the remedy is a
  // setting, for which the node's name serves as the example.
  if (zregerr(api) == Error::unsupported) {
    return error +
           ": no engine server is asked, since there is no node path; set ZRNPATH to the "
           "servers' nodes, separated by ';', as in ZRNPATH=" +
           at_node + " or, with a port, ZRNPATH=" + at_node + "/tcpPORT";
  }
  if (zregerr(api) != Error::network) return cause(api);
  // The second code tells how the connection failed. It may be a number that the table lacks, and
  // is then shown as it is.
  const auto failure = static_cast<NetworkError>(zregsub(api));
  const auto found = std::ranges::find(connection_failures, failure, &ConnectionFailure::failure);
  if (found == std::end(connection_failures)) {
    return error + ": the connection with " + at_node + " failed (" + std::to_string(zregsub(api)) +
           ")";
  }
  return error + ": " + std::string(found->before_node) + at_node + std::string(found->after_node) +
         service_hint(failure, at_node);
}

}  // namespace admin
