// The index log: the text file in which a job says what it did, and why it failed.
#pragma once

#include <string>
#include <string_view>

#include "engine/store/index_messages.h"
#include "platform/files.h"

namespace orvex {

/// Nothing is written while it is closed, and writing never changes the error state.
class IndexLog {
 public:
  IndexLog(ZRAPIH* api, std::string program) : api_(api), program_(std::move(program)) {}

  int open(const std::string& path, bool afresh);
  /// Writes the last line. Fails when any line was lost.
  int close();
  std::FILE* stream() const { return file_.get(); }
  const std::string& program() const { return program_; }

  /// A message whose first argument is the program's name.
  template <typename... Arguments>
  void say(IndexMessage message, const Arguments&... arguments) const {
    note(message, program_, arguments...);
  }
  /// A message that takes only these arguments.
  template <typename... Arguments>
  void note(IndexMessage message, const Arguments&... arguments) const {
    print_message(api_, stream(), message, arguments...);
  }
  /// A line that is not in the message catalog.
  template <typename... Arguments>
  void print(std::string_view format, const Arguments&... arguments) const {
    if (file_) zruputs(formatted(api_, format, arguments...), stream());
  }

  /// Explains the context's error, with which the labelled call failed on a file or collection.
  void zrerrsw(std::string_view label, std::string_view name) const;
  /// Explains it as the failure of a write.
  void write_failed(std::string_view path) const;
  /// The system's text for the error's cause.
  std::string cause() const;

 private:
  ZRAPIH* api_;
  std::string program_;
  platform::StdioFile file_;
};

/// The banner of a job's start or end, with the time.
std::string zrbmsg(ZRAPIH* api, IndexMessage message);

}  // namespace orvex
