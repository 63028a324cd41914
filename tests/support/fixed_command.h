// A stand-in for a command that is run by its full path, such as /usr/lib/sendmail.
#pragma once

#include <string>

#include "tests/support/scratch.h"

namespace test {

/// For this process and its later children alone, makes `path` a link to `stand_in`. That file can
/// be written, changed and removed at any time; without it the command is missing.
class FixedCommand {
 public:
  FixedCommand(const std::string& path, const std::string& stand_in);
  FixedCommand(const FixedCommand&) = delete;
  FixedCommand& operator=(const FixedCommand&) = delete;
  ~FixedCommand();

 private:
  ScratchDirectory layer_;
  std::string directory_;
};

}  // namespace test
