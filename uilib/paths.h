// Expanding "~" and "$NAME" in a path that the user typed. What is unknown stays as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace uilib {

/// A variable's name is made of letters, digits and underscores.
std::string wk_expand_pathname(std::string_view path);

/// The file chooser's rules: blanks around the path are dropped, a backslash makes the next
/// character literal, a variable's name is letters and digits or anything in braces, and a home
/// directory is always followed by "/".
std::string expand_path(std::string_view path);
void dvo_expand_path(std::string& path);

/// The UI builder's interface (".G") and project (".P") files. Each expands the path and adds the
/// suffix if it is missing; nothing, with ENAMETOOLONG, when the result is over 1023 characters.
std::optional<std::string> dvo_expand_gil_path(std::string_view path);
std::optional<std::string> dvo_expand_proj_path(std::string_view path);
bool dvo_is_gil_path(std::string_view path);
bool dvo_is_proj_path(std::string_view path);

}  // namespace uilib
