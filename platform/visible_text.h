// Outside text shown to an administrator on a terminal, where a control character would act
// instead of being seen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// The text between double quotes, each control character and each byte that begins no UTF-8
/// character written as an escape ("\x1b", "\0", "\r"), and other characters as they are. Longer
/// than `longest` characters, it is cut to that many, "..." included, between characters.
std::string visibly_quoted(std::string_view text, std::size_t longest);

}  // namespace platform
