/*
 * Keeps at most one engine context per fixture: stop clears api, so restart and the destructor may
 * call it at any time.
 */
#include "tests/support/engine/engine_fixture.h"

namespace test {

// The environment variables are members, so they are set before this body starts the engine.
EngineTest::EngineTest() { restart(); }
EngineTest::~EngineTest() { stop(); }

void EngineTest::restart(std::span<const std::intptr_t> parameters) {
  stop();
  EXPECT_EQ(orvex::zrapiini(0, 0, parameters, &api), 0);
}

void EngineTest::stop() {
  if (!api) return;
  EXPECT_EQ(orvex::zrapitrm(api), 0) << "a collection or a file is still open";
  api = orvex::zrgapih = nullptr;
}

}  // namespace test
