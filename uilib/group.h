// GROUP: invisible objects that arrange a panel's items by their measured sizes.
//
//   uilib::Group buttons{{.arrangement = GROUP_ARRANGE_ROW, .members = {&apply, &reset},
//                         .anchor = {&fields, Compass::south, Compass::north, {0, 15}}}};
//
// Groups nest. Laying one out also lays out each that encloses it, and anchors the outermost.
// Members and anchors may be destroyed at any time: the group forgets them.
#pragma once

#include <optional>
#include <vector>

#include "platform/toolkit/geometry.h"

namespace uilib {

enum Arrangement {
  GROUP_ARRANGE_NONE,  ///< Members stay where they are, and those that are groups are anchored.
  GROUP_ARRANGE_ROW,
  GROUP_ARRANGE_COLUMN,
  GROUP_ARRANGE_GRID,
};

enum class RowAlign { tops, middles, bottoms };
/// With `values`, the labels end where the values begin.
enum class ColumnAlign { lefts, values, centres, rights };

enum class Compass {
  north_west,
  north,
  north_east,
  west,
  centre,
  east,
  south_west,
  south,
  south_east,
};

/// Puts the group's own compass point at the target's, plus the shift.
struct Anchor {
  toolkit::Weak<const toolkit::Shape> target;  ///< An item, a group, or the panel.
  Compass anchor_compass = Compass::north_west;
  Compass own_compass = Compass::north_west;
  toolkit::Point shift{10, 10};
};

/// Left edges aligned, so many pixels below the target.
Anchor below(const toolkit::Shape& target, int distance);
Anchor centred_below(const toolkit::Shape& target, toolkit::Point shift);
/// Middles aligned.
Anchor right_of(const toolkit::Shape& target, int distance);

struct GroupOptions {
  Arrangement arrangement = GROUP_ARRANGE_NONE;
  std::vector<toolkit::Placeable*> members;
  /// Where a group without an anchor starts. Without either it stays with its first member.
  std::optional<toolkit::Point> position;
  Anchor anchor;
  RowAlign row_align = RowAlign::tops;
  ColumnAlign column_align = ColumnAlign::lefts;
  int gap_x = 10;
  int gap_y = 10;
  int row_count = 0;     ///< A grid with so many rows is filled row by row.
  int column_count = 0;  ///< Otherwise column by column. With neither count it is one row.
  bool auto_layout = true;
};

/// The usual groups: side by side with their middles aligned, and one below the other.
GroupOptions row(std::vector<toolkit::Placeable*> members, int gap, const Anchor& anchor = {});
GroupOptions column(std::vector<toolkit::Placeable*> members, ColumnAlign alignment, int gap,
                    const Anchor& anchor = {});

class Group : public toolkit::Placeable {
 public:
  explicit Group(const GroupOptions& options);

  toolkit::Rect rect() const override { return rect_; }
  void move_to(toolkit::Point origin) override;
  /// That of the first member.
  toolkit::Point value_position() const override;
  void set_shown(bool shown) override;
  void set_active(bool active) override;
  bool is_shown() const { return shown_; }
  bool is_active() const { return active_; }

  std::vector<toolkit::Placeable*> members() const;
  GroupOptions options() const;

  /// Each of these lays the group out again.
  void group_set(const GroupOptions& options);
  void group_set_members(const std::vector<toolkit::Placeable*>& members);
  /// A member that is not there is reported to the toolkit's error hook.
  void swap_member(const toolkit::Placeable& old_member, toolkit::Placeable& new_member);
  void set_auto_layout(bool on);

  /// To be called when a member's size has changed, as it does with a new label.
  void group_layout();

 private:
  void arrange(const std::vector<toolkit::Placeable*>& members);
  void group_anchor();

  GroupOptions options_;  ///< Without its members, which are held weakly.
  std::vector<toolkit::Weak<toolkit::Placeable>> members_;
  toolkit::Rect rect_;
  bool shown_ = true;
  bool active_ = true;
};

}  // namespace uilib
