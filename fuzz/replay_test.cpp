// Keeps the targets working, and their findings mended, in builds without a fuzzer.
#include <gtest/gtest.h>

#include <iostream>

#include "fuzz/target.h"

namespace fuzz {
namespace {

class Replay : public testing::TestWithParam<std::string> {};

TEST_P(Replay, CasesAreSurvivedAndSeedsAreRead) {
  const auto target = all_targets().make(GetParam());
  for (const auto& [name, input] : cases_of(GetParam())) {
    // A case fails by crashing or hanging, so its name must be out beforehand.
    std::cout << name << std::endl;
    target->run(input);
  }
  const Inputs seeds = all_seeds(GetParam(), *target);
  EXPECT_FALSE(seeds.empty());
  for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_TRUE(target->run(seeds[i])) << "seed " << i;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(all_targets().names()),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace fuzz
