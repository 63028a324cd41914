// A pseudo-terminal, for programs that behave otherwise at a terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace test {

class Terminal {
 public:
  /// What cannot be set up throws.
  Terminal();

  /// The side that a program is given as its input or output.
  int program_side() const { return program_side_.get(); }
  /// Waits until what the programs have shown so far, without carriage returns, holds `text`.
  bool shows(std::string_view text);
  /// Waits until it is exactly `text`.
  bool shows_only(std::string_view text);
  void type(std::string_view text) const;
  const std::string& screen() const { return screen_; }

 private:
  void read_what_came();

  platform::Descriptor user_side_;
  platform::Descriptor program_side_;
  std::string screen_;
};

}  // namespace test
