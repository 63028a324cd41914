// The verbs of averin-admin. Each has a file of its own and a place in the table in main.cpp.
#pragma once

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

/// A verb returns this, having done nothing, to get its usage line printed.
inline constexpr int exit_usage = 2;

struct Request {
  std::string home;                    ///< The value of AVERINHOME.
  std::vector<std::string> arguments;  ///< Those after the verb.
};

struct Verb {
  std::string_view name;
  std::string_view synopsis;     ///< Its arguments.
  std::string_view description;  ///< Lines of at most 74 characters.
  /// Returns the exit status.
  int (*run)(const Request& request);
};

extern const Verb archive_verb;
extern const Verb index_verb;
extern const Verb passwd_verb;

/// Says what went wrong, in a plain sentence, and returns the exit status for that.
inline int fail(std::string_view sentence) {
  std::cerr << "averin-admin: " << sentence << '\n';
  return EXIT_FAILURE;
}

}  // namespace admin
