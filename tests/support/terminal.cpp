/*
 * Gives a test both ends of a pseudo-terminal: programs get one, and the other collects what they
 * write and types to them. Both waiting checks drain the collecting end into one growing buffer
 * before they compare, so the screen text is no newer than the last check.
 */
#include "tests/support/terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/scratch.h"

namespace test {

Terminal::Terminal() {
  int user_side = -1;
  int program_side = -1;
  if (::openpty(&user_side, &program_side, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  user_side_ = platform::Descriptor(user_side);
  program_side_ = platform::Descriptor(program_side);
  ::fcntl(user_side_.get(), F_SETFL, O_NONBLOCK);
}

bool Terminal::shows(std::string_view text) {
  return eventually([&] {
    read_what_came();
    return screen_.find(text) != std::string::npos;
  });
}

bool Terminal::shows_only(std::string_view text) {
  return eventually([&] {
    read_what_came();
    return screen_ == text;
  });
}

void Terminal::type(std::string_view text) const { platform::write_fully(user_side_.get(), text); }

// The terminal ends each line it shows with a carriage return.
void Terminal::read_what_came() {
  // Ends at the first read that brings no byte; if the user side blocked, a check would hang here.
  for (char c = 0; ::read(user_side_.get(), &c, 1) == 1;) {
    if (c != '\r') screen_ += c;
  }
}

}  // namespace test
