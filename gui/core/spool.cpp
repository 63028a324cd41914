/*
 * Names files after this process and sends text through one of them. The name is removed before
 * the first byte is written, so the text is reached only through the open descriptor.
 */
#include "gui/core/spool.h"

#include <unistd.h>

#include "platform/files.h"
#include "platform/text.h"

namespace gui {

std::string process_file(const char* name) {
  return platform::formatted("/tmp/%s.%d", name, ::getpid());
}

std::optional<std::string> spooled(const std::string& path, std::string_view text) {
  const auto file = platform::create_afresh(path);
  if (!file) return std::nullopt;
  ::unlink(path.c_str());
  if (!platform::write_fully_at(file.get(), platform::bytes_of(text), 0)) return std::nullopt;
  return platform::read_to_end(file.get());
}

}  // namespace gui
