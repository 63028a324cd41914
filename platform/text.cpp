/*
 * Formats, cuts and compares plain text. The functions that return views copy no characters, so
 * their results last only as long as the text they were given.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstdio>

namespace platform {

std::string formatted(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  auto text = formatted_list(format, values);
  va_end(values);
  return text;
}

std::string formatted_list(const char* format, std::va_list values) {
  std::va_list measured;
  // Formatting uses up an argument list, so the measuring pass works on a copy and leaves `values`
  // for the second pass.
  va_copy(measured, values);
  const int length = std::vsnprintf(nullptr, 0, format, measured);
  va_end(measured);
  // A negative length reports a formatting error and gives an empty text.
  std::string text(std::max(length, 0), '\0');
  // The extra byte is the terminator, which lands on the string's own.
  std::vsnprintf(text.data(), text.size() + 1, format, values);
  return text;
}

std::vector<std::string_view> lines_of(std::string_view text, std::size_t longest) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto piece = text.substr(0, longest);
    const auto newline = piece.find('\n');
    lines.push_back(newline == std::string_view::npos ? piece : piece.substr(0, newline + 1));
    text.remove_prefix(lines.back().size());
  }
  return lines;
}

std::string_view without_newline(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (std::size_t end = 0; (end = text.find(separator)) != std::string_view::npos;) {
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  fields.push_back(text);
  return fields;
}

// Subtracts the first pair that differs. An ended text counts as -1, below any byte, so "ab"
// against "A" gives 98 + 1 = 99.
int compare_ignoring_case(std::string_view left, std::string_view right) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  const auto [l, r] = std::ranges::mismatch(left, right, {}, lower, lower);
  return (l == left.end() ? -1 : lower(*l)) - (r == right.end() ? -1 : lower(*r));
}

}  // namespace platform
