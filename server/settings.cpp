#include "server/settings.h"

#include <syslog.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"

namespace server {
namespace {

std::optional<okv::Attribute> attribute_of_option(int letter) {
  switch (letter) {
    case 'l':
      return okv::login_required;
    case 'a':
      return okv::host_checked;
    case 'd':
      return okv::debugging;
    case 'L':
      return okv::session_logged;
    default:
      return std::nullopt;
  }
}

// Whole seconds, above 0; anything else leaves the default.
std::optional<std::chrono::seconds> seconds_in(std::string_view text) {
  int seconds = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), seconds);
  if (error != std::errc() || end != text.end() || seconds <= 0) return std::nullopt;
  return std::chrono::seconds(seconds);
}

}  // namespace

std::optional<Settings> Settings::read(int argc, char** argv) {
  Settings settings;
  ::opterr = 0;
  for (int letter = 0; (letter = ::getopt(argc, argv, "dLla")) != -1;) {
    const auto attribute = attribute_of_option(letter);
    if (!attribute) return std::nullopt;
    settings.attributes |= *attribute;
  }

  // Started by hand, the daemon says why it stops where it was started, not only in the system log.
  settings.tells_terminal = ::isatty(STDERR_FILENO) != 0 &&
                            !(settings.has(okv::debugging) && ::isatty(STDOUT_FILENO) != 0);
  settings.patch_directory = platform::environment("PATCHDIR").value_or("");
  if (::access(settings.patch_directory.c_str(), R_OK | X_OK) == 0) {
    settings.attributes |= okv::patches_offered;
  }
  if (const auto patience = seconds_in(platform::environment("AVERINTIMEOUT").value_or(""))) {
    settings.call_patience = *patience;
  }
  // Absolute, because the search program runs in another directory.
  std::error_code left_empty;
  settings.kvhome = std::filesystem::absolute(
      platform::environment("AVERINHOME").value_or("/usr/Averin"), left_empty);
  return settings;
}

void Settings::errmsg(const char* format, ...) const {
  std::va_list values;
  va_start(values, format);
  const auto message = platform::formatted_list(format, values);
  va_end(values);
  trace("%s", message.c_str());
  if (tells_terminal) platform::write_fully(STDERR_FILENO, message);
  ::syslog(LOG_ERR, "%s", message.c_str());
}

void Settings::trace(const char* format, ...) const {
  if (!has(okv::debugging)) return;
  std::va_list values;
  va_start(values, format);
  // Unbuffered: what a buffer held at a fork would be printed twice.
  platform::write_fully(STDOUT_FILENO, platform::formatted_list(format, values));
  va_end(values);
}

}  // namespace server
