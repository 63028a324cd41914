// Base64, in which passwords cross the network. It is an encoding and hides nothing.
#pragma once

#include <string>
#include <string_view>

namespace okv {

/// Encodes, with "=" padding and no line breaks.
std::string uuencode(std::string_view text);

/// Decodes from the first character that is no blank or tab to the first that is not of the
/// alphabet, giving at most 256 bytes.
std::string uudecode(std::string_view encoded);

}  // namespace okv
