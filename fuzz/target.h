// Fuzz targets: each puts arbitrary bytes in front of one reader, and uses what that makes of them
// as the programs do.
//
//   seeds/TARGET/   sound inputs that other programs wrote; the rest are made by `Target::seeds`
//   cases/TARGET/   inputs that once broke the reader
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

using Inputs = std::vector<std::string>;

class Target {
 public:
  virtual ~Target() = default;

  /// Sound inputs to start from.
  virtual Inputs seeds() { return {}; }
  /// True when the reader took the input for sound. Nothing may carry over to the next run.
  virtual bool run(std::string_view input) = 0;
};

class Registry {
 public:
  template <typename Kind, typename... Arguments>
  void add(const std::string& name, Arguments... arguments) {
    makers_[name] = [=] { return std::make_unique<Kind>(arguments...); };
  }
  /// For a reader that needs nothing around it.
  void add(const std::string& name, bool (*run)(std::string_view), Inputs seeds = {});

  std::vector<std::string> names() const;
  /// Null for an unknown name. Targets change the environment, so only one may exist at a time.
  std::unique_ptr<Target> make(const std::string& name) const;

 private:
  std::map<std::string, std::function<std::unique_ptr<Target>()>> makers_;
};

Registry all_targets();

/// One for each file in targets/.
void add_client_targets(Registry& targets);
void add_collection_targets(Registry& targets);
void add_filter_targets(Registry& targets);
void add_object_targets(Registry& targets);
void add_query_targets(Registry& targets);
void add_remote_targets(Registry& targets);
void add_server_targets(Registry& targets);
void add_viewer_targets(Registry& targets);

/// The contents of a directory's files, by name; none when it is missing.
std::map<std::string, std::string> files_in(const std::string& directory);

/// A target's own seeds, and those in its folder.
Inputs all_seeds(const std::string& name, Target& target);
std::map<std::string, std::string> cases_of(const std::string& name);

/// Aborts unless the condition holds: to the fuzzer only a crash is a finding.
void require(bool condition, const char* what);

}  // namespace fuzz
