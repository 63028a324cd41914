// Small files in the formats that the engine reads, put together byte by byte.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/occurrence.h"

namespace test {

/// `first` and `count` occurrences after it, in order, as a word's postings hold them: steps of
/// every length, repeated positions, and documents far apart.
std::vector<orvex::Occurrence> random_run(std::mt19937& random, orvex::Occurrence first, int count);

/// A number of `size` bytes, the lowest first.
std::string little_endian(std::size_t value, std::size_t size);

std::string container_member(std::string_view name, std::string_view data);

/// A WordPerfect 5.x file. The summary, if there is one, is listed in the second index block.
std::string wordperfect_document(std::string_view text, std::string_view summary = "",
                                 char minor_version = 0);
std::string wordperfect_group(std::uint8_t code, char subfunction, std::string_view data);

struct WordDocument {
  /// Text with its own paragraph and character properties.
  struct Run {
    std::string text;
    std::string paragraph{};  ///< Property codes with their operands.
    std::string character{};
    std::uint8_t style = 0;
  };

  /// Each run has a page of each kind to itself; the bin tables list only the first.
  std::string bytes() const;

  std::vector<Run> runs;
  std::vector<std::string> associated_strings{};
  /// Without one, there are no styles.
  std::string style_sheet{};
  bool is_version_two = true;
};

/// "start" is related to "boot" and "kernel-panic"; the ending "ing" may also be "" or "p".
std::string thesaurus_file(std::int32_t chain_after_decoy = 2200);

}  // namespace test
