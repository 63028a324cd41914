/*
 * Keeps settings in an Xrm database and reads them back as text, numbers or truth values. Files,
 * text and single settings all go into one database, where a later entry replaces an equal one.
 * Reads go through find(), and the number and truth value reads fall back when the text as a whole
 * does not parse.
 */
#include "platform/toolkit/defaults.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <strings.h>

#include <charconv>
#include <utility>

namespace toolkit {
namespace {

// Resource files keep the blanks that end a line, and no number or truth value means them.
std::string without_trailing_blanks(std::string text) {
  // For a text of blanks alone the search gives npos, and npos + 1 is 0, so all of it goes.
  text.erase(text.find_last_not_of(" \t\r") + 1);
  return text;
}

}  // namespace

Defaults::Defaults() { XrmInitialize(); }

Defaults::~Defaults() { XrmDestroyDatabase(database_); }

bool Defaults::merge_file(const std::string& path) {
  return XrmCombineFileDatabase(path.c_str(), &database_, True) != 0;
}

void Defaults::merge_text(const std::string& lines) {
  // XrmMergeDatabases destroys its source, so the temporary database needs no release.
  XrmMergeDatabases(XrmGetStringDatabase(lines.c_str()), &database_);
}

std::optional<std::string> Defaults::find(const std::string& name,
                                          const std::string& class_name) const {
  const auto& sought_class = class_name.empty() ? name : class_name;
  char* type = nullptr;
  XrmValue value{};
  if (!XrmGetResource(database_, name.c_str(), sought_class.c_str(), &type, &value)) {
    return std::nullopt;
  }
  // The address points into the database, so the text is copied before a later merge can free it.
  return value.addr;
}

std::string Defaults::text(const std::string& name, const std::string& fallback) const {
  return find(name).value_or(fallback);
}

int Defaults::integer(const std::string& name, int fallback, const std::string& class_name) const {
  const auto digits = without_trailing_blanks(find(name, class_name).value_or(""));
  const char* end = digits.data() + digits.size();
  int value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // The whole text must be a number in range: "12 " gives 12, while "12px", "+5", an empty text
  // and an overflow give the fallback.
  return error == std::errc() && stop == end ? value : fallback;
}

bool Defaults::boolean(const std::string& name, bool fallback) const {
  constexpr std::pair<const char*, bool> words[] = {{"1", true},   {"true", true}, {"yes", true},
                                                    {"on", true},  {"0", false},   {"false", false},
                                                    {"no", false}, {"off", false}};
  const auto value = without_trailing_blanks(text(name, ""));
  for (const auto& [word, meaning] : words) {
    if (::strcasecmp(word, value.c_str()) == 0) return meaning;
  }
  return fallback;
}

void Defaults::set_text(const std::string& name, const std::string& value) {
  XrmPutStringResource(&database_, name.c_str(), value.c_str());
}

void Defaults::set_integer(const std::string& name, int value) {
  set_text(name, std::to_string(value));
}

// Stored as 1 or 0, which boolean() reads back.
void Defaults::set_boolean(const std::string& name, bool value) { set_integer(name, value); }

}  // namespace toolkit
