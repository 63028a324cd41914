// Small things that plain text needs: formatting, lines, fields and comparing without case.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// What printf would print.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string formatted_list(const char* format, std::va_list values);

/// The lines of a text, each with its newline. A line longer than `longest` comes in pieces.
std::vector<std::string_view> lines_of(std::string_view text,
                                       std::size_t longest = std::string_view::npos);
std::string_view without_newline(std::string_view line);

/// The fields between separators, empty ones included; at least one.
std::vector<std::string_view> split(std::string_view text, char separator);

/// Below, equal to or above zero, as from strcmp. Only ASCII letters have a case.
int compare_ignoring_case(std::string_view left, std::string_view right);

}  // namespace platform
