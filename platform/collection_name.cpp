/*
 * Checks collection and node names character by character and gives the first broken rule as
 * words, or an empty string.
 */
#include "platform/collection_name.h"

#include <algorithm>

namespace platform {

std::string broken_name_rule(std::string_view name) {
  static constexpr struct {
    char sign;
    std::string_view name;
  } excluded[] = {
      {' ', "blank"}, {'.', "dot"}, {'/', "slash"}, {'@', "at sign"}, {'"', "double quote"}};
  for (const char c : name) {
    for (const auto& [sign, sign_name] : excluded) {
      if (c == sign) return "a name has no " + std::string(sign_name);
    }
    // Bytes from 0x80 up fail either way: below ' ' where char is signed, above '~' where it is
    // not.
    if (c < ' ' || c > '~') return "a name has only ASCII letters, digits and signs";
  }
  if (name.empty()) return "a name has at least one character";
  // Length comes last, so a long name with a dot is told about the dot.
  if (name.size() > longest_collection_name)
    return "a name has at most " + std::to_string(longest_collection_name) + " characters";
  return "";
}

std::string broken_node_rule(std::string_view node) {
  const auto is_host_character = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  };
  // Tested first, because all_of holds for an empty range.
  if (node.empty()) return "a node has at least one character";
  if (!std::ranges::all_of(node, is_host_character))
    return "a node has only ASCII letters, digits, '-', '_' and '.'";
  return "";
}

}  // namespace platform
