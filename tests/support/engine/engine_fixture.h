// A started engine with a directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "engine/api.h"
#include "tests/support/scratch.h"

namespace orvex {
inline void PrintTo(Error error, std::ostream* out) { *out << "error " << number_of(error); }
}  // namespace orvex

namespace test {

/// The engine finds its files in the scratch directory, then in the built installation, and makes
/// its temporary files in the scratch directory's "tmp". A test that leaves a collection or a file
/// open fails.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;

  /// Ends the context and starts another, as after a change of the environment.
  void restart(std::span<const std::intptr_t> parameters = {});
  void stop();
  orvex::Error error() const { return orvex::zregerr(api); }

  ScratchDirectory scratch;
  orvex::ZRAPIH* api = nullptr;

 private:
  ScopedVariable home_{"HOME", scratch.path()};
  ScopedVariable search_path_{"ORVPATH", scratch.path()};
  ScopedVariable installation_{"ORVEX", built("orvex")};
  ScopedVariable temporary_{"ORVTEMP", scratch.make_directory("tmp")};
  ScopedVariable locking_{"ZRNLOCK", std::nullopt};
};

}  // namespace test
