// Writes the message catalog from the readable list of texts. The build runs it.
#include <cstdio>
#include <cstdlib>

#include "engine/base/format.h"
#include "engine/base/messages.h"
#include "engine/base/paths.h"
#include "engine/base/pool.h"
#include "engine/base/text.h"
#include "platform/files.h"

namespace orvex {
namespace {

constexpr std::size_t longest_text = 255;

// One bad line refuses the whole list. Blank lines and those starting with `#` are skipped.
std::optional<std::map<int, std::string>> parse_texts(const std::string& list) {
  std::map<int, std::string> texts;
  for (const std::string& line : split_at(list, '\n')) {
    if (line.empty() || line.starts_with('#')) continue;
    std::int32_t number = 0;
    std::string_view text = line;
    text.remove_prefix(zrufscnl(text, "", number));
    // For "12 Not found" the scan removes "12", the space is taken off, and "Not found" is stored
    // under 12. The length is checked without number and space, and `emplace` refuses a number
    // already present.
    if (number < 1 || !take_prefix(text, ' ') || text.size() > longest_text ||
        !texts.emplace(number, text).second) {
      std::fprintf(stderr, "malformed, too long or repeated: %s\n", line.c_str());
      return std::nullopt;
    }
  }
  return texts;
}

bool write_catalog(const char* path, const std::map<int, std::string>& texts) {
  ZRAPIH api;
  api.state.install<ZRPOOL>(zrpminit(&api, 0, 0));
  auto catalog = zrmfinit(&api, path, Open::read | Open::write | Open::truncate);
  // Closing is part of the test, so a catalog that fails only in `zrmfterm` is reported too.
  if (catalog && write_message_set(catalog.get(), "defmsg", texts) == 0 &&
      zrmfterm(std::move(catalog)) == 0) {
    return true;
  }
  zrufprnf(&api, stderr, "cannot write %s: engine error %Fn\n", path);
  return false;
}

}  // namespace
}  // namespace orvex

int main(int argc, char** argv) {
  const auto list = argc == 3 ? platform::read_file(argv[1]) : std::nullopt;
  if (!list) {
    std::fputs("usage: message_writer TEXTS CATALOG\n", stderr);
    return EXIT_FAILURE;
  }
  const auto texts = orvex::parse_texts(*list);
  // The catalog is truncated on opening, so a list that does not parse leaves an existing one
  // untouched.
  return texts && orvex::write_catalog(argv[2], *texts) ? EXIT_SUCCESS : EXIT_FAILURE;
}
