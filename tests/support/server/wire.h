// Bytes as they cross the network, put together without the project's own XDR routines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "platform/bytes.h"

namespace test {

/// The bit of a record mark that says that its fragment ends the call.
inline constexpr std::uint32_t last_fragment = 0x80000000;

inline platform::Bytes wire(std::initializer_list<std::variant<int, std::string>> items) {
  platform::Bytes bytes;
  platform::ByteWriter out(bytes);
  for (const auto& item : items) {
    if (const auto* text = std::get_if<std::string>(&item)) {
      out.u32(text->size());
      out.padded_text(*text, (text->size() + 3) / 4 * 4);
    } else {
      out.i32(std::get<int>(item));
    }
  }
  return bytes;
}

}  // namespace test
