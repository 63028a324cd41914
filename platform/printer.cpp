/*
 * Asks the spooler for its default printer and cuts the name out of the answer.
 */
#include "platform/printer.h"

#include <algorithm>

#include "platform/process.h"

namespace platform {

std::string spooler_default_printer() {
  // "system default destination: lw2"
  const auto answer = run_command({.arguments = {"lpstat", "-d"}, .error = null_device},
                                  std::nullopt, Output::captured)
                          .output;
  const auto colon = answer.find(':');
  if (colon == std::string::npos) return {};
  // When nothing but blanks follows the colon the search gives npos; the end of the text then
  // yields an empty name.
  const auto start = std::min(answer.find_first_not_of(" \t", colon + 1), answer.size());
  return answer.substr(start, answer.find('\n', start) - start);
}

}  // namespace platform
