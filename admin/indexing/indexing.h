// Making a directory of documents a searchable collection, and keeping it up to date.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/context.h"

namespace admin {

struct IndexRequest {
  /// The documents are in data/COLLECTION/ below it; the collection's own files go to orvex/.
  std::string home;
  std::string collection;
  /// Without one a collection keeps the list it has, and a new one gets "ckv".
  std::optional<std::string> filters{};
  bool rebuild = false;

  /// Each round of this much word data rewrites the whole index, so there had better be few.
  std::int32_t word_data_limit = 1 << 30;
  std::int32_t sort_buffer_size = 128 << 20;
  /// Told what the job is about to do.
  std::function<void(std::string_view)> progress{};
  /// Told each message of a job that runs on an engine server, as a line without its end.
  std::function<void(std::string_view)> server_message{};
};

/// Whether a collection is named as one on an engine server, as "notes@node" names it. Only its
/// server can prepare it, and the job runs there.
bool names_remote_collection(std::string_view collection);

struct IndexOutcome {
  /// A sentence for the administrator; empty when the job was completed.
  std::string problem;
  int documents = 0;
  /// Those that have a record but could not be read.
  int unread = 0;
  /// Files and directories that the job left out, since their paths are too long; the log, whose
  /// path is given, names them.
  int left_out = 0;
  /// Files and directories that the job left out, since its user may not read them; the log names
  /// them too.
  int unreadable = 0;
  /// Whether a search may name the collection. One that holds no document may not, and a search
  /// that names it finds nothing in any collection.
  bool searchable = false;
  std::string log{};
  /// Those that the collection's documents are read through.
  std::string filters{};
  /// The catalog files that could not be opened, each with the name that it was given, when a
  /// rebuild began the catalog anew.
  struct SetAside {
    std::string path;
    std::string now;
  };
  std::vector<SetAside> set_aside{};
};

/// Whether a filter list lists the sections of HTML without the filters that read them, and so
/// reads nothing.
bool lists_sections_without_their_filters(std::string_view filters);

/// The text of the configuration that a new collection gets.
std::string new_configuration(const std::string& name);

/// Creates whichever of configuration, catalog and root record is missing, and runs an index job.
/// The filter "ckv" needs AVERINHOME and CNAME in the environment.
IndexOutcome index_collection(orvex::ZRAPIH* api, const IndexRequest& request);

}  // namespace admin
