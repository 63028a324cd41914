// What the daemon was started with, which every session inherits, and how it reports.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "server/protocol/procedures.h"

namespace server {

struct Settings {
  int attributes = 0;  ///< `okv::Attribute` bits.
  std::string kvhome;  ///< The installation's directory, as an absolute path.
  std::string patch_directory;
  /// How long a call has to come whole, and a new connection its first call, from $AVERINTIMEOUT
  /// in seconds.
  std::chrono::milliseconds call_patience = std::chrono::seconds(30);
  /// Failures are said on standard error as well: it is a terminal, where debugging does not
  /// already show them.
  bool tells_terminal = false;

  /// From the command line and the environment. Nothing for an unknown option.
  static std::optional<Settings> read(int argc, char** argv);

  bool has(okv::Attribute attribute) const { return (attributes & attribute) != 0; }

  /// The path of the dataset map.
  std::string find_fullmap() const { return kvhome + "/text/fullmapfile"; }
  std::string search_program() const { return kvhome + "/bin/trawl.svr4"; }
  std::string engine_directory() const { return kvhome + "/orvex"; }
  std::string collection_directory(const std::string& name) const {
    return kvhome + "/data/" + name;
  }
  std::string collection_archive(const std::string& name) const {
    return collection_directory(name) + ".tar";
  }

  /// Reports to the system log and, when debugging, on standard output too; at a terminal, on
  /// standard error.
  [[gnu::format(printf, 2, 3)]] void errmsg(const char* format, ...) const;
  /// Prints on standard output, and only when debugging.
  [[gnu::format(printf, 2, 3)]] void trace(const char* format, ...) const;
};

}  // namespace server
