// Shorthand that the viewer's windows are laid out with.
#pragma once

#include <string>

#include "platform/toolkit/fields.h"
#include "platform/translate.h"
#include "uilib/group.h"

namespace viewer::layout {

using uilib::centred_below;
using uilib::column;
using uilib::right_of;
using uilib::row;

inline constexpr toolkit::Point first_item{10, 10};

inline std::string help(const char* instance_name) {
  return std::string("tessel:") + instance_name;
}

/// The options of an item that needs no more than its label and its spot help.
template <typename Options>
Options labelled(const char* label, const char* instance_name) {
  return {.label = platform::translate(label), .help_key = help(instance_name)};
}

struct FieldLengths {
  int shown = 0;
  int stored = 0;
};

inline toolkit::TextFieldOptions field(const char* label, const char* instance_name,
                                       FieldLengths lengths) {
  auto options = labelled<toolkit::TextFieldOptions>(label, instance_name);
  options.columns = lengths.shown;
  options.capacity = lengths.stored;
  return options;
}

}  // namespace viewer::layout
