// An outline is text that `xprop` can show, one element to a line:
//
//   role "label" "value" "owner" "help key" x y width height active focused selected

#include "platform/toolkit/outline.h"

#include <iomanip>
#include <sstream>

namespace toolkit {

std::string encode(const Outline& outline) {
  std::ostringstream out;
  for (const auto& element : outline) {
    out << static_cast<int>(element.role);
    for (const auto* text : {&element.label, &element.value, &element.owner, &element.help_key}) {
      out << ' ' << std::quoted(*text);
    }
    const auto& [x, y, width, height] = element.rect;
    for (const int number : {x, y, width, height}) out << ' ' << number;
    for (const bool flag : {element.active, element.focused, element.selected}) out << ' ' << flag;
    out << '\n';
  }
  return out.str();
}

std::optional<Outline> decode_outline(const std::string& text) {
  std::istringstream in(text);
  Outline outline;
  for (int role = 0; in >> role;) {
    auto& element = outline.emplace_back(Element{.role = static_cast<Role>(role)});
    for (auto* field : {&element.label, &element.value, &element.owner, &element.help_key}) {
      in >> std::quoted(*field);
    }
    auto& [x, y, width, height] = element.rect;
    in >> x >> y >> width >> height >> element.active >> element.focused >> element.selected;
    if (!in) return std::nullopt;
  }
  if (outline.empty() || !in.eof()) return std::nullopt;
  return outline;
}

}  // namespace toolkit
