// Where the engine looks for its own files, and where it puts temporary ones.
//
// The directory list is the current directory, $HOME/orvex, $ORVPATH and the installation
// directory ($ORVEX, else the first word of /etc/orvex).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/record_file.h"

namespace orvex {

enum class SearchKind {
  directories = 0,
  path_then_directories = 1,
  directories_then_path = 2,  ///< $PATH is left out when $ORVPATH is given.
  path_only = 8,
  as_given = 16,
  engine_home = 32,  ///< For `zrufullp` alone.
};

/// Builds the context's lists from the environment.
int zrusdlst(ZRAPIH* api);
bool has_search_lists(ZRAPIH* api);

/// The colon-separated list of this kind that the environment gives now.
std::optional<std::string> zrufullp(SearchKind kind);

/// Finds a file along the context's lists. The first find decides: when it is not a readable
/// regular file, the search fails with `no_access`.
int zrusfsch(ZRAPIH* api, std::string_view name, SearchKind kind, std::string& path);
/// The same along a colon-separated list; an empty entry is the name as given.
int zrutfi(ZRAPIH* api, std::string_view name, std::string_view list, std::string& path);
std::optional<std::string> zruflfnd(std::string_view name, std::string_view list);
/// What the last of these searches was not allowed to look at, when it failed with `no_access`;
/// else empty. An earlier entry that the user may not look into ends a search, for it may hide
/// the file.
std::string refused_path(ZRAPIH* api);

/// Chooses the context's temporary directory.
int zrusdtmp(ZRAPIH* api);
/// The first usable of $ORVTEMP and the usual places, ending in a slash.
std::optional<std::string> zrutdn(ZRAPIH* api);
/// Keeps `directory` when it is usable, else puts the context's temporary directory there.
int zruttd(ZRAPIH* api, std::string& directory);

/// Creates a private temporary file, open for reading and writing. `path` brings its directory
/// (empty: the context's) and takes its name. The slot, or -1.
int zrusftmp(ZRAPIH* api, std::string& path);

/// The spill file: scratch space for search results that do not fit in memory.
int zrrssopn(ZRAPIH* api);
int zrrsscls(ZRAPIH* api);
/// Its slot, or -1 while it is closed.
int spill_slot(ZRAPIH* api);

}  // namespace orvex
