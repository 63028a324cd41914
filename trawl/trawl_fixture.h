// Runs the built search program over collections that a test has indexed.
#pragma once

#include "engine/base/paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/engine/search_fixture.h"

namespace trawl {

class TrawlTest : public test::SearchTest {
 protected:
  // What one run left behind. The status is empty if the program gave no exit code.
  struct Outcome {
    std::optional<int> status;
    std::string output;
    std::string errors;

    /// One field of each result line.
    std::vector<std::string> column(std::size_t field) const {
      std::vector<std::string> values;
      for (const auto& line : orvex::split_at(output, '\n')) {
        // A line with too few fields throws here, so a malformed line can't go unnoticed.
        if (!line.empty()) values.push_back(orvex::split_at(line, '\a').at(field));
      }
      return values;
    }
  };

  // The program takes names and query as files, so both are written anew for each run. The limit
  // is high enough to cut nothing in small collections.
  Outcome trawl(std::string_view names, std::string_view query, int most = 1000) {
    const auto errors = platform::create_afresh(scratch.path("errors"));
    const auto result = platform::run_command(
        {.arguments = {test::built("bin/trawl"), scratch.write("names", names),
                       scratch.write("query", query), std::to_string(most)},
         .error = errors.get(),
         .environment = {"ORVTEMP=" + scratch.make_directory("own-tmp")}},
        std::nullopt, platform::Output::captured);
    // The temporary store must have left no file in its directory, whatever the outcome of the
    // run.
    EXPECT_TRUE(scratch.list("own-tmp").empty());
    return {result.exit_code(), result.output, scratch.read("errors")};
  }
};

}  // namespace trawl
