// A collection's configuration file: finding it from the collection's name, and reading it.
//
//   KEY=file name      resolved against the file's directory; such a key stands once
//   KEY:text           kept as written; the first of several counts
//   COL1=member        the first member line ends the head; only member lines may follow
//
// There are no comments. A value may stand in double quotes; blanks after one that does not are
// part of it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/stream.h"
#include "platform/collection_name.h"

namespace orvex {

using platform::longest_collection_name;

/// Where a collection's configuration is.
struct ZRCFGLOC {
  std::string path;
  std::string directory;  ///< Ends in a slash.
  std::string prefix;     ///< A remote server may put this before the directory.
  std::string node;
  std::string transport;

  bool is_remote() const { return !node.empty() || !transport.empty(); }
};

/// The head of a configuration, in file order. `PTH`, the document directory, is always there.
struct ZRCFG {
  struct Setting {
    std::string key;
    std::string value;
  };
  std::vector<Setting> settings;

  /// As `zrfgrk`, for keys whose absence is no error.
  const std::string* find(std::string_view key) const;
  bool describes_set() const { return find("COL1") != nullptr; }
};

/// What a look-up gives when there is no such file; the location is then where a new one belongs.
inline constexpr int configuration_not_found = number_of(Error::unknown_collection);

/// Finds the configuration of "name", "name@node" or, never asking a server, "name@.".
/// 0, `configuration_not_found`, or a negative result with the error set.
int zrfgsh(ZRAPIH* api, std::string_view name, ZRCFGLOC& location);
/// The same, on this machine only.
int zrfgsl(ZRAPIH* api, std::string_view name, ZRCFGLOC& location);

/// Reads the head of a configuration.
int zrfgrd(ZRAPIH* api, const ZRCFGLOC& location, ZRCFG& configuration);
/// The same; when the head ends at a member line, `members` is left open after that line.
int zrufgbrd(ZRAPIH* api, const ZRCFGLOC& location, ZRCFG& configuration, Stream& members);
/// Reads the next member's name or path: 1; 0 at the end; -1. Unless 1, the stream is closed.
int zrufgrmc(ZRAPIH* api, const ZRCFGLOC& location, std::string& member, Stream& members);

/// The value of a key; null with `unknown_name` when it is absent.
const std::string* zrfgrk(ZRAPIH* api, std::string_view key, const ZRCFG& configuration);

enum class FileKey { catalog, catalog_index, dictionary, postings, tree, stop_list, documents };

/// The paths that an open collection keeps, by `FileKey`; empty for a key that is absent.
struct CollectionFiles {
  std::array<std::string, static_cast<std::size_t>(FileKey::documents) + 1> paths;

  const std::string& operator[](FileKey key) const { return paths[static_cast<std::size_t>(key)]; }
};

/// Takes those paths from a configuration.
CollectionFiles zrbfnset(const ZRCFG& configuration);

}  // namespace orvex
