/*
 * Keeps the table from target names to makers, and reads seeds and cases from disk. Registering a
 * target only stores its maker; the target itself is built when `make` calls that maker.
 * `all_targets` fills a fresh registry by passing it to each area's add function in turn.
 * `all_seeds` needs a live target, whose own seeds come before those from its folder, while
 * `cases_of` needs only the name.
 */
#include "fuzz/target.h"

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace fuzz {
namespace {

class PlainTarget final : public Target {
 public:
  PlainTarget(bool (*run)(std::string_view), Inputs seeds) : run_(run), seeds_(std::move(seeds)) {}

  Inputs seeds() override { return seeds_; }
  bool run(std::string_view input) override { return run_(input); }

 private:
  bool (*run_)(std::string_view);
  Inputs seeds_;
};

}  // namespace

void Registry::add(const std::string& name, bool (*run)(std::string_view), Inputs seeds) {
  // The explicit template argument selects the member template; without it this overload would
  // call itself.
  add<PlainTarget>(name, run, std::move(seeds));
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> names;
  for (const auto& [name, maker] : makers_) names.push_back(name);
  return names;
}

std::unique_ptr<Target> Registry::make(const std::string& name) const {
  const auto found = makers_.find(name);
  return found == makers_.end() ? nullptr : found->second();
}

Registry all_targets() {
  Registry targets;
  for (const auto add :
       {add_client_targets, add_collection_targets, add_filter_targets, add_object_targets,
        add_query_targets, add_remote_targets, add_server_targets, add_viewer_targets}) {
    add(targets);
  }
  return targets;
}

std::map<std::string, std::string> files_in(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& name : platform::names_in(directory).value_or(std::vector<std::string>{})) {
    // A missing directory counts as empty, but a name that is listed and then cannot be read makes
    // `value()` throw.
    files[name] = platform::read_file(directory + '/' + name).value();
  }
  return files;
}

Inputs all_seeds(const std::string& name, Target& target) {
  Inputs seeds = target.seeds();
  for (const auto& [file, seed] : files_in(FUZZ_FOLDER "/seeds/" + name)) seeds.push_back(seed);
  return seeds;
}

std::map<std::string, std::string> cases_of(const std::string& name) {
  return files_in(FUZZ_FOLDER "/cases/" + name);
}

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "This does not hold: %s\n", what);
  std::abort();
}

}  // namespace fuzz
