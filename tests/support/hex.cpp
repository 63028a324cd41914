/*
 * Turns hex notation into raw bytes in one pass, so that "41 'bc'" gives the three bytes Abc.
 */
#include "tests/support/hex.h"

#include <algorithm>

namespace test {

std::string bytes_from_hex(std::string_view notation) {
  std::string bytes;
  for (std::size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] == '\'') {
      const std::size_t end = notation.find('\'', i + 1);
      bytes += notation.substr(i + 1, end - i - 1);
      i = std::min(end, notation.size());
    } else if (notation[i] != ' ') {
      // The i++ here and the loop's own ++i together step past both digits.
      bytes += static_cast<char>(std::stoi(std::string(notation.substr(i++, 2)), nullptr, 16));
    }
  }
  return bytes;
}

}  // namespace test
