// Between the programs' text, which is ISO 8859-1, and the widgets', which is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

bool is_utf8(std::string_view text);

/// Valid UTF-8 stays as it is; anything else is taken for ISO 8859-1. NUL becomes a symbol.
std::string to_display(std::string_view text);

/// ISO 8859-1 when that can hold the text, else UTF-8, so that no character is lost.
std::string from_display(std::string_view shown);

/// What a program reads back from a widget into which it put `original`: the same bytes when
/// nothing was changed, else the shown text in the encoding of the original.
std::string read_back(std::string_view shown, const std::string& original);

/// Breaks each line of a shown text after every so many characters, with a symbol at the break.
std::string folded(std::string_view shown, std::size_t columns);
/// Joins those lines again.
std::string unfolded(std::string_view shown);

}  // namespace toolkit
