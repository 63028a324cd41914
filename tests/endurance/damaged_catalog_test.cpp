// The catalog index carries no checksums, so its header and the entries of the root and the first
// documents are changed a byte at a time, and the file is cut short: whatever the damage, a rebuild
// that is told the filters gives every document of the directory exactly once.
//
// 100 changes and 10 cuts, or with AVERIN_FULL_SIZE set 500 and 50, shared among a few workers.
#include <gmock/gmock.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "gui/core/results.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/scratch.h"

namespace {

constexpr int document_count = 300;
/// Entry 0, which marks the file as an index, then the root's entry and the first documents'.
constexpr std::size_t damaged_bytes = 64;
constexpr int worker_count = 10;
/// The time of every document, long before any index job.
constexpr std::time_t old_time = 978307200;

/// A byte changed by adding `change` to it, or with no change the file cut at `offset`.
struct Damage {
  std::size_t offset = 0;
  std::optional<std::uint8_t> change;
};

std::string describe(const Damage& damage) {
  if (!damage.change) return "cut to " + std::to_string(damage.offset) + " bytes";
  return "byte " + std::to_string(damage.offset) + " increased by " +
         std::to_string(*damage.change);
}

std::vector<Damage> chosen_damages(std::size_t index_size) {
  const bool full_size = platform::environment("AVERIN_FULL_SIZE").has_value();
  const int change_count = full_size ? 500 : 100;
  const int cut_count = full_size ? 50 : 10;
  std::mt19937 random(29);
  std::vector<Damage> damages;
  for (int n = 0; n < change_count; ++n) {
    damages.push_back(
        {random() % damaged_bytes, static_cast<std::uint8_t>(1 + random() % UINT8_MAX)});
  }
  // The first cuts leave too little to mark the file as an index, half of the rest fall in the
  // bytes that are changed, and the others anywhere in the file.
  for (const std::size_t kept : {0, 1}) damages.push_back({kept, std::nullopt});
  for (int n = 2; n < cut_count; ++n)
    damages.push_back({random() % (n % 2 == 0 ? damaged_bytes : index_size), std::nullopt});
  return damages;
}

std::string document_name(int number) { return "d" + std::to_string(number); }

/// A collection "c" of its own, whose index files are laid back before each damage.
class Worker {
 public:
  Worker() {
    home.write("text/fullmapfile",
               "Support:Field Notes:c:document id:110:^Document ID:\n"
               "Support:Field Notes:c:synopsis:128:^Synopsis: (.*)$0\n"
               "Support:Field Notes:c:date:31:\n");
    for (int n = 1; n <= document_count; ++n) {
      const std::string path =
          home.write("data/c/" + document_name(n),
                     "Id: " + std::to_string(n) + "\nSynopsis: old synopsis " + std::to_string(n) +
                         "\nallmark word" + std::to_string(n) + "\n");
      const utimbuf times{old_time, old_time};
      ::utime(path.c_str(), &times);
    }
    home.write("names", "c\n");
    home.write("query", "allmark");
    EXPECT_EQ(admin({"index", "--filter", "s", "c"}).output, every_document);
    std::filesystem::copy(home.path("orvex"), home.path("intact"));
  }

  std::size_t index_size() const { return std::filesystem::file_size(index_path()); }

  void try_damage(const Damage& damage) {
    std::filesystem::remove_all(home.path("orvex"));
    std::filesystem::copy(home.path("intact"), home.path("orvex"));
    apply(damage);
    const auto rebuild = admin({"index", "--rebuild", "--filter", "s", "c"});
    EXPECT_EQ(rebuild.exit_code(), 0) << describe(damage);
    EXPECT_EQ(rebuild.output, every_document) << describe(damage);
    EXPECT_EQ(found(), expected_names()) << describe(damage);
  }

 private:
  std::string index_path() const { return home.path("orvex/c.cix"); }

  void apply(const Damage& damage) const {
    if (!damage.change) return std::filesystem::resize_file(index_path(), damage.offset);
    std::string bytes = home.read("orvex/c.cix");
    bytes[damage.offset] = static_cast<char>(bytes[damage.offset] + *damage.change);
    home.write("orvex/c.cix", bytes);
  }

  platform::CommandResult admin(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), test::built("bin/averin-admin"));
    return platform::run_command({.arguments = arguments,
                                  .error = platform::null_device,
                                  .environment = {"AVERINHOME=" + home.path()}},
                                 std::nullopt, platform::Output::captured);
  }

  /// The files of the hits of the word that every document holds, sorted, with any repeats.
  std::vector<std::string> found() const {
    const auto run = platform::run_command(
        {.arguments = {test::built("bin/trawl"), home.path("names"), home.path("query"), "1000"},
         .error = platform::null_device,
         .directory = home.path("orvex"),
         .environment = {"AVERINHOME=" + home.path(), "ORVEX=" + home.path("orvex")}},
        std::nullopt, platform::Output::captured);
    std::vector<std::string> names;
    for (const auto& hit : gui::parse_results(run.output)) names.push_back(hit.path);
    std::ranges::sort(names);
    return names;
  }

  static std::vector<std::string> expected_names() {
    std::vector<std::string> names;
    for (int n = 1; n <= document_count; ++n) names.push_back(document_name(n));
    std::ranges::sort(names);
    return names;
  }

  static inline const std::string every_document =
      "c: " + std::to_string(document_count) + " documents in the index.\n";
  test::ScratchDirectory home;
};

TEST(DamagedCatalogIndex, ARebuildToldTheFiltersGivesEveryDocumentOnce) {
  std::vector<Worker> workers(worker_count);
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::vector<Damage> damages = chosen_damages(workers.front().index_size());
  {
    std::vector<std::jthread> running;
    for (int w = 0; w < worker_count; ++w) {
      running.emplace_back([&, w] {
        for (std::size_t n = w; n < damages.size(); n += worker_count)
          workers[w].try_damage(damages[n]);
      });
    }
  }
}

}  // namespace
