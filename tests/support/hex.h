// Bytes written out in a test.
#pragma once

#include <string>
#include <string_view>

namespace test {

/// Pairs of hexadecimal digits. Blanks are ignored, and 'text' stands for that text's bytes.
std::string bytes_from_hex(std::string_view notation);

}  // namespace test
