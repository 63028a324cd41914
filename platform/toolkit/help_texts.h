// The texts of spot help. The key "file:item" is sought in "file.info" in each directory of
// HELPPATH in turn:
//
//   # A comment.
//   :item another_item
//   The text, up to the next line that begins with a colon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

std::optional<std::string> find_help_text(std::string_view key);

}  // namespace toolkit
