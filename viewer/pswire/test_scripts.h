// For tests: what a window server says.
#pragma once

#include <string>

#include "tests/support/scripted_server.h"
#include "viewer/pswire/tokens.h"

namespace pswire::scripts {

inline std::string tag(char value, TagEncoding encoding = TagEncoding::standard) {
  return {static_cast<char>(encoding), 0, value};
}

/// Lets the client in, and goes on with `rest`.
inline test::Script admitting(test::Script rest = {},
                              TagEncoding encoding = TagEncoding::standard) {
  rest.insert(rest.begin(), {{"checkauthorization", "\xAC\x01"}, {"tagprint", tag(0, encoding)}});
  return rest;
}

inline std::string server_string(const test::ScriptedServer& server) {
  return "2130706433." + std::to_string(server.port()) + ";localhost\n";
}

}  // namespace pswire::scripts
