// The file in which a search form is kept for later.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gui/core/form.h"

namespace gui {

std::string saved_search_text(const Form& form);

/// Nothing for a file that is no saved search. A text, label or scope that the file leaves out
/// is empty.
std::optional<Form> parse_saved_search(std::string_view text);

}  // namespace gui
