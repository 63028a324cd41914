// Shorthand that the search GUI's windows are made with. An item's name is its spot help's key.
#pragma once

#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/toolkit/buttons.h"
#include "platform/toolkit/choices.h"
#include "platform/toolkit/fields.h"
#include "platform/translate.h"
#include "uilib/group.h"

namespace gui {

inline constexpr char program_label[] = "Quaesta V3.0.5";

namespace layout {

using uilib::centred_below;
using uilib::column;
using uilib::row;

inline constexpr int margin = toolkit::Panel::item_gap;
inline constexpr int gap = 10;

/// A window's title, from a format such as "%s (props)".
inline std::string titled(const char* format) {
  return platform::formatted(platform::translate(format), program_label);
}

inline std::string help(const std::string& name) { return name.empty() ? "" : "search:" + name; }

template <typename Options>
Options labelled(const char* label, const std::string& name = "") {
  return {.label = platform::translate(label), .help_key = help(name)};
}

inline toolkit::ButtonOptions button(const char* label, const std::string& name = "") {
  return labelled<toolkit::ButtonOptions>(label, name);
}

struct Lengths {
  int shown = 0;
  int stored = 0;
};

inline toolkit::TextFieldOptions field(const char* label, Lengths lengths,
                                       const std::string& name = "") {
  auto options = labelled<toolkit::TextFieldOptions>(label, name);
  options.columns = lengths.shown;
  options.capacity = lengths.stored;
  return options;
}

inline toolkit::ChoiceOptions choice(const char* label, const std::vector<const char*>& entries,
                                     const std::string& name = "") {
  auto options = labelled<toolkit::ChoiceOptions>(label, name);
  for (const char* entry : entries) options.entries.emplace_back(platform::translate(entry));
  return options;
}

inline toolkit::ChoiceOptions stack(const char* label, const std::vector<const char*>& entries,
                                    const std::string& name = "") {
  auto options = choice(label, entries, name);
  options.style = toolkit::ChoiceStyle::stack;
  return options;
}

/// Makes a popup exactly as large as its panel needs, and no smaller.
inline void fit_around(toolkit::Frame& frame, toolkit::Panel& panel) {
  panel.fit();
  frame.set_minimum_size({});
  frame.fit();
  frame.set_minimum_size(frame.rect().size());
}

}  // namespace layout
}  // namespace gui
