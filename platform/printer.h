// What the print spooler says of its printers.
#pragma once

#include <string>

namespace platform {

/// The printer that "lpstat -d" names; empty when it names none or cannot be run.
std::string spooler_default_printer();

}  // namespace platform
