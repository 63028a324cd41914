// Reads documents through filter chains.
#pragma once

#include <string>
#include <string_view>

#include "engine/index/filter_chain.h"
#include "tests/support/engine/engine_fixture.h"

namespace test {

/// In the texts that these give, "<" stands for CSI, "^" for ESC, "¶" for NEL and "∅" for NUL.
class FilterTest : public EngineTest {
 protected:
  FilterTest();

  /// Writes the document to `path` and opens a chain on it; null on failure.
  orvex::Stream open(std::string_view filters, std::string_view document);
  /// All that the chain delivers, then "(error N)" if it failed. "(refused N)" if it does not open.
  std::string through(std::string_view filters, std::string_view document);
  /// The fields captured from the last document, as "id=value|".
  std::string captured();

  /// Tells at every byte, then seeks back to each place, last first, and reads on from there.
  void expect_seeks_repeat_the_text(std::string_view filters, std::string_view document);
  /// Reads many cut-off and mutated copies. Each must end, after an amount of text in proportion.
  void expect_damage_is_survived(std::string_view filters, const std::string& document);

  std::string path = "doc";  ///< Within the scratch directory.
};

std::string readable(std::string_view text);
std::string repeated(std::string_view text, std::size_t count);

}  // namespace test
