// Message catalogs: the texts shown to users, in the user's language.
#pragma once

#include <libintl.h>

#include <clocale>
#include <string>

namespace platform {

/// Makes `domain` the one `translate` reads, with its catalogs under `directory`.
inline void use_text_domain(const char* domain, const std::string& directory) {
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(domain, directory.c_str());
  // Windows can show UTF-8 whatever the locale's own character set is.
  ::bind_textdomain_codeset(domain, "UTF-8");
  ::textdomain(domain);
}

/// The text itself when no catalog has it. The compiler still checks a translated format.
[[gnu::format_arg(2)]] inline const char* translate_in(const char* domain, const char* text) {
  // The empty text is the key of a catalog's own header.
  return *text == '\0' ? text : ::dgettext(domain, text);
}

[[gnu::format_arg(1)]] inline const char* translate(const char* text) {
  return translate_in(nullptr, text);
}

}  // namespace platform
