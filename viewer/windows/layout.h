// Shorthand that the viewer's windows are laid out with.
#pragma once

#include <string>

#include "platform/toolkit/fields.h"
#include "platform/translate.h"
#include "uilib/group.h"

namespace viewer::layout {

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

inline uilib::Anchor right_of(const toolkit::Shape& target, int distance) {
  return {&target, uilib::Compass::east, uilib::Compass::west, {distance, 0}};
}

inline uilib::Anchor centred_below(const toolkit::Shape& target, toolkit::Point shift) {
  return {&target, uilib::Compass::south, uilib::Compass::north, shift};
}

inline uilib::GroupOptions row(std::vector<toolkit::Placeable*> members, int gap,
                               uilib::Anchor anchor) {
  return {.arrangement = uilib::GROUP_ARRANGE_ROW,
          .members = std::move(members),
          .anchor = anchor,
          .row_align = uilib::RowAlign::middles,
          .gap_x = gap};
}

inline uilib::GroupOptions column(std::vector<toolkit::Placeable*> members,
                                  uilib::ColumnAlign alignment, int gap, uilib::Anchor anchor) {
  return {.arrangement = uilib::GROUP_ARRANGE_COLUMN,
          .members = std::move(members),
          .anchor = anchor,
          .column_align = alignment,
          .gap_y = gap};
}

}  // namespace viewer::layout
