// What the targets in the engine share: an installation, a context for each input, a collection.
#pragma once

#include <string>
#include <string_view>

#include "engine/store/catalog/record.h"
#include "engine/store/collection.h"
#include "fuzz/target.h"
#include "tests/support/scratch.h"

namespace fuzz {

/// A started engine that waits for neither the disk nor other processes. It must be able to end: no
/// input may leave a collection or a file open.
class Engine {
 public:
  Engine();
  Engine(const Engine&) = delete;
  ~Engine();

  orvex::ZRAPIH* api = nullptr;
};

enum class Listing { listed, unlisted };

/// A collection, closed when this goes.
class OpenCollection {
 public:
  OpenCollection(orvex::ZRAPIH* context, std::string_view name, std::string_view mode);
  OpenCollection(orvex::ZRAPIH* context, orvex::ZRCFGLOC location, std::string_view mode);
  OpenCollection(const OpenCollection&) = delete;
  ~OpenCollection();

  explicit operator bool() const { return handle != orvex::ZRBHANDLE::none; }

  /// Searches and fetches the first hits. In the query "`" stands for ESC "[". An unlisted search,
  /// as `trawl` makes, keeps no positions: the hits of a word, of an AND of words or of a phrase
  /// are read a batch at a time, and may wait in a smaller form until they are sorted.
  bool search(std::string_view query, Listing listing = Listing::listed) const;
  /// Reads the first records and makes their result lines. True when it came to the last.
  bool read_records() const;
  bool write(orvex::ZRCREC record) const;

  orvex::ZRAPIH* const api;
  orvex::ZRBHANDLE handle = orvex::ZRBHANDLE::none;
};

/// The scratch directory is the installation.
class EngineTarget : public Target {
 protected:
  void add_document(const std::string& name, std::string_view text) const;
  /// Brings the collection "c" up to date with the documents in data/c.
  bool index(orvex::ZRAPIH* api) const;
  /// Makes "c" of a few documents with zones, numbers and a stop word, and then puts two records
  /// into its vocabulary B-tree.
  void make_collection() const;

  /// Notes the files in orvex/; and makes them so again.
  void remember_files();
  void restore_files() const;

  test::ScratchDirectory home;

 private:
  std::map<std::string, std::string> remembered_;
  test::ScopedVariable installation_{"AVERINHOME", home.path()};
  test::ScopedVariable user_{"HOME", home.path()};
  test::ScopedVariable search_path_{"ORVPATH", home.make_directory("orvex")};
  test::ScopedVariable messages_{"ORVEX", test::built("orvex")};
  test::ScopedVariable temporary_{"ORVTEMP", home.make_directory("tmp")};
  test::ScopedVariable collection_{"CNAME", "c"};
  test::ScopedVariable nodes_{"ZRNPATH", std::nullopt};
};

/// A dataset map for the collection "c".
extern const std::string_view sample_map;

}  // namespace fuzz
