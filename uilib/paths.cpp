/*
 * Expands home directories and environment variables by two sets of rules. wk_expand_pathname
 * resolves a leading ~ first and then the variables after it, while expand_path trims blanks,
 * resolves variables and escapes, and looks for the ~ last. Both consume the text from the front
 * through the take_ helpers. The functions that add a suffix build on expand_path.
 */
#include "uilib/paths.h"

#include <pwd.h>

#include <algorithm>
#include <cerrno>

#include "platform/environment.h"

namespace uilib {
namespace {

constexpr std::string_view interface_suffix = ".G";
constexpr std::string_view project_suffix = ".P";
constexpr std::size_t longest_path = 1023;

bool is_letter_or_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_word_character(char c) { return is_letter_or_digit(c) || c == '_'; }

// rest is a view into the path that was passed in, so that text has to outlive this.
struct HomeReference {
  std::string directory;
  std::string_view rest;  ///< Empty, or from the '/' on.
};

std::optional<HomeReference> leading_home(std::string_view path) {
  if (!path.starts_with('~')) return std::nullopt;
  const auto end = std::min(path.find('/'), path.size());
  const std::string user(path.substr(1, end - 1));
  if (user.empty()) {
    const auto home = platform::environment("HOME");
    return home ? std::optional(HomeReference{*home, path.substr(end)}) : std::nullopt;
  }
  const passwd* account = ::getpwnam(user.c_str());
  return account ? std::optional(HomeReference{account->pw_dir, path.substr(end)}) : std::nullopt;
}

// Takes the first `length` characters off the text; they name the variable.
std::string take_variable(std::string_view& text, std::size_t length, std::string_view name) {
  // Copied before the prefix goes, so that an unset variable comes back with its $ and braces.
  const std::string as_written(text.substr(0, length));
  text.remove_prefix(length);
  return platform::environment(std::string(name).c_str()).value_or(as_written);
}

std::string take_plain_variable(std::string_view& text, bool (*is_name_character)(char)) {
  const auto name = text.substr(1);
  const std::size_t length = std::ranges::find_if_not(name, is_name_character) - name.begin();
  // The extra 1 is the $, which is taken even if no name follows, so the callers' loops always
  // advance.
  return take_variable(text, length + 1, name.substr(0, length));
}

char take_character(std::string_view& text) {
  const char first = text.front();
  text.remove_prefix(1);
  return first;
}

std::string with_variables_and_escapes(std::string_view text) {
  std::string result;
  while (!text.empty()) {
    // In ${A}/b the brace is at 3, so 4 characters are taken and the name is 1 long. An unclosed
    // brace falls through to the next branch.
    if (const auto brace = text.find('}'); text.starts_with("${") && brace != text.npos) {
      result += take_variable(text, brace + 1, text.substr(2, brace - 2));
    } else if (text.starts_with('$')) {
      result += take_plain_variable(text, is_letter_or_digit);
    } else {
      // A backslash at the very end has nothing to escape and stays.
      if (text.starts_with('\\') && text.size() > 1) text.remove_prefix(1);
      result += take_character(text);
    }
  }
  return result;
}

std::optional<std::string> expanded_with_suffix(std::string_view typed, std::string_view suffix) {
  auto path = expand_path(typed);
  if (!path.ends_with(suffix)) path += suffix;
  // Checked with the suffix on: 1022 characters without one become 1024 and fail.
  if (path.size() <= longest_path) return path;
  errno = ENAMETOOLONG;
  return std::nullopt;
}

}  // namespace

std::string wk_expand_pathname(std::string_view path) {
  std::string result;
  if (const auto home = leading_home(path)) {
    result = home->directory;
    path = home->rest;
  }
  while (!path.empty()) {
    if (path.starts_with('$')) {
      result += take_plain_variable(path, is_word_character);
    } else {
      result += take_character(path);
    }
  }
  return result;
}

std::string expand_path(std::string_view path) {
  constexpr std::string_view blanks = " \t\n";
  // For nothing but blanks both searches return npos: min() empties the path here, and npos + 1
  // wraps to 0 below.
  path.remove_prefix(std::min(path.find_first_not_of(blanks), path.size()));
  path = path.substr(0, path.find_last_not_of(blanks) + 1);

  const auto result = with_variables_and_escapes(path);
  // Looks at the text before escapes were removed, since \~x has become ~x in result and must stay
  // literal. A ~ that came from a variable does count.
  const auto home = path.starts_with("\\~") ? std::nullopt : leading_home(result);
  if (!home) return result;
  return home->directory + std::string(home->rest.empty() ? "/" : home->rest);
}

void dvo_expand_path(std::string& path) { path = expand_path(path); }

std::optional<std::string> dvo_expand_gil_path(std::string_view path) {
  return expanded_with_suffix(path, interface_suffix);
}

std::optional<std::string> dvo_expand_proj_path(std::string_view path) {
  return expanded_with_suffix(path, project_suffix);
}

bool dvo_is_gil_path(std::string_view path) { return path.ends_with(interface_suffix); }

bool dvo_is_proj_path(std::string_view path) { return path.ends_with(project_suffix); }

}  // namespace uilib
