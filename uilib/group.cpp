/*
 * Places a group's members from their measured rectangles and keeps the group's own rectangle,
 * rect_, in step with them. While auto layout is on, a change of options or members runs
 * group_layout, which arranges the members and then passes the layout up to the enclosing group
 * or, at the outermost one, moves the whole to its anchor. Rows and columns grow from wherever the
 * first member stands, a grid from the corner of rect_. Members are held weakly, so members()
 * gathers the live ones first.
 */
#include "uilib/group.h"

#include "platform/toolkit/application.h"

namespace uilib {
namespace {

using toolkit::Placeable;
using toolkit::Point;
using toolkit::Rect;
using toolkit::Size;
using Members = std::vector<Placeable*>;

// Relies on Compass being declared row by row: the index modulo 3 counts half widths, the index
// divided by 3 half heights. South is 7, so 1 and 2; in a rectangle of 100 by 20 at (10, 10) that
// is (60, 30).
Point compass_point(Rect rect, Compass compass) {
  constexpr int points_per_side = 3;
  const int index = static_cast<int>(compass);
  return {rect.x + rect.width * (index % points_per_side) / 2,
          rect.y + rect.height * (index / points_per_side) / 2};
}

void align_vertically(Placeable& member, Rect with, RowAlign align) {
  const int height = member.rect().height;
  if (align == RowAlign::tops) member.set_y(with.y);
  if (align == RowAlign::middles) member.set_y(with.centre().y - height / 2);
  if (align == RowAlign::bottoms) member.set_y(with.bottom() - height);
}

void align_horizontally(Placeable& member, Rect with, int value_x, ColumnAlign align) {
  const int width = member.rect().width;
  if (align == ColumnAlign::lefts) member.set_x(with.x);
  if (align == ColumnAlign::values) member.set_value_x(value_x);
  if (align == ColumnAlign::centres) member.set_x(with.centre().x - width / 2);
  if (align == ColumnAlign::rights) member.set_x(with.right() - width);
}

// The first member stays put and the others align to it. Each x builds on the member before, which
// must therefore be placed already.
void arrange_row(const Members& members, const GroupOptions& options) {
  for (std::size_t index = 1; index < members.size(); ++index) {
    members[index]->set_x(members[index - 1]->rect().right() + options.gap_x);
    align_vertically(*members[index], members[0]->rect(), options.row_align);
  }
}

void arrange_column(const Members& members, const GroupOptions& options) {
  for (std::size_t index = 1; index < members.size(); ++index) {
    members[index]->set_y(members[index - 1]->rect().bottom() + options.gap_y);
    align_horizontally(*members[index], members[0]->rect(), members[0]->value_position().x,
                       options.column_align);
  }
}

int label_width(const Placeable& member) { return member.value_position().x - member.rect().x; }

// With values aligned, the widest label and the widest remainder may come from different members.
// Widths of 50, 50, 50 and 20 with labels of 30, 10, 5 and 8 leave 20, 40, 45 and 12, so the cell
// is 30 + 45 = 75 wide.
Size cell_size(const Members& members, ColumnAlign align) {
  int widest_label = 0;
  Size rest;
  for (const Placeable* member : members) {
    const int label = align == ColumnAlign::values ? label_width(*member) : 0;
    widest_label = std::max(widest_label, label);
    rest.width = std::max(rest.width, member->rect().width - label);
    rest.height = std::max(rest.height, member->rect().height);
  }
  return {widest_label + rest.width, rest.height};
}

// Which cell each member of a grid is in.
struct GridShape {
  GridShape(int count, const GroupOptions& options)
      : row_by_row(options.row_count > 0 || options.column_count <= 0) {
    const int given = std::max(row_by_row ? options.row_count : options.column_count, 1);
    // Rounds up so that a partly filled last line gets its cells: 5 members in 2 columns need (5 +
    // 1) / 2 = 3 rows. The max() above keeps the divisor at 1 or more.
    const int derived = (count + given - 1) / given;
    rows = row_by_row ? given : derived;
    columns = row_by_row ? derived : given;
  }

  int row_of(int index) const { return row_by_row ? index / columns : index % rows; }
  int column_of(int index) const { return row_by_row ? index % columns : index / rows; }

  bool row_by_row;
  int rows = 0;
  int columns = 0;
};

Size arrange_grid(const Members& members, Point corner, const GroupOptions& options) {
  const int count = static_cast<int>(members.size());
  const GridShape grid(count, options);
  const Size cell = cell_size(members, options.column_align);
  const Point step{cell.width + options.gap_x, cell.height + options.gap_y};

  // Values line up within a column, not across the grid, so each column has its own widest label.
  std::vector<int> widest_label(grid.columns);
  for (int index = 0; index < count; ++index) {
    int& widest = widest_label[grid.column_of(index)];
    widest = std::max(widest, label_width(*members[index]));
  }
  for (int index = 0; index < count; ++index) {
    const int column = grid.column_of(index);
    const Rect room{corner.x + column * step.x, corner.y + grid.row_of(index) * step.y, cell.width,
                    cell.height};
    align_horizontally(*members[index], room, room.x + widest_label[column], options.column_align);
    align_vertically(*members[index], room, options.row_align);
  }
  return {grid.columns * step.x - options.gap_x, grid.rows * step.y - options.gap_y};
}

}  // namespace

Anchor below(const toolkit::Shape& target, int distance) {
  return {&target, Compass::south_west, Compass::north_west, {0, distance}};
}

Anchor centred_below(const toolkit::Shape& target, Point shift) {
  return {&target, Compass::south, Compass::north, shift};
}

Anchor right_of(const toolkit::Shape& target, int distance) {
  return {&target, Compass::east, Compass::west, {distance, 0}};
}

GroupOptions row(Members members, int gap, const Anchor& anchor) {
  return {.arrangement = GROUP_ARRANGE_ROW,
          .members = std::move(members),
          .anchor = anchor,
          .row_align = RowAlign::middles,
          .gap_x = gap};
}

GroupOptions column(Members members, ColumnAlign alignment, int gap, const Anchor& anchor) {
  return {.arrangement = GROUP_ARRANGE_COLUMN,
          .members = std::move(members),
          .anchor = anchor,
          .column_align = alignment,
          .gap_y = gap};
}

Group::Group(const GroupOptions& options) {
  const Point start = options.position.value_or(
      options.members.empty() ? Point() : options.members.front()->rect().origin());
  // The corner has to be set before group_set, since a grid is arranged from it.
  rect_ = {start.x, start.y, 0, 0};
  group_set(options);
  // Alignment can push members past the first one's corner. Boxes 20 and 30 high at y 0, with
  // bottoms aligned, end up at 0 and -10; for a start at y 10 this move takes them to 20 and 10.
  if (options.position && !options.anchor.target && options.auto_layout) move_to(start);
}

Members Group::members() const {
  Members alive;
  for (const auto& member : members_) {
    if (member) alive.push_back(member.get());
  }
  return alive;
}

GroupOptions Group::options() const {
  auto current = options_;
  current.members = members();
  return current;
}

void Group::move_to(Point origin) {
  const auto all = members();
  if (all.empty()) return;
  // The distance is measured from the old rect_, which is why rect_ is updated only after the
  // loop.
  for (Placeable* member : all) member->move_to(member->rect().origin() + origin - rect_.origin());
  rect_.x = origin.x;
  rect_.y = origin.y;
}

Point Group::value_position() const {
  const auto all = members();
  return all.empty() ? rect_.origin() : all.front()->value_position();
}

void Group::set_shown(bool shown) {
  shown_ = shown;
  for (Placeable* member : members()) member->set_shown(shown);
}

void Group::set_active(bool active) {
  active_ = active;
  for (Placeable* member : members()) member->set_active(active);
}

void Group::group_set(const GroupOptions& options) {
  options_ = options;
  // Plain pointers would dangle once a member is destroyed; options() fills them in again from the
  // weak ones.
  options_.members.clear();
  group_set_members(options.members);
}

void Group::group_set_members(const Members& new_members) {
  for (Placeable* member : members()) {
    // A member that another group has claimed since keeps its new holder.
    if (member->holder() == this) member->set_holder(nullptr);
  }
  members_.assign(new_members.begin(), new_members.end());
  for (Placeable* member : new_members) member->set_holder(this);
  group_layout();
}

void Group::swap_member(const Placeable& old_member, Placeable& new_member) {
  auto all = members();
  if (std::ranges::count(all, &old_member) == 0) {
    toolkit::report_error("member not found, not replaced");
    return;
  }
  std::ranges::replace(all, &old_member, &new_member);
  group_set_members(all);
}

void Group::set_auto_layout(bool on) {
  options_.auto_layout = on;
  group_layout();
}

// The inner group is arranged first because the enclosing one places it by its rect_. A group with
// auto layout off ends the chain, and nothing further out moves.
void Group::group_layout() {
  const auto all = members();
  if (all.empty() || !options_.auto_layout) return;
  arrange(all);
  if (auto* enclosing = dynamic_cast<Group*>(holder())) {
    enclosing->group_layout();
  } else {
    group_anchor();
  }
}

void Group::arrange(const Members& all) {
  switch (options_.arrangement) {
    case GROUP_ARRANGE_NONE:
      for (Placeable* member : all) {
        // Anchoring follows the order of the members, so a group has to come after the one it is
        // anchored to if it is to follow that one's move.
        if (auto* group = dynamic_cast<Group*>(member)) group->group_anchor();
      }
      break;
    case GROUP_ARRANGE_ROW:
      arrange_row(all, options_);
      break;
    case GROUP_ARRANGE_COLUMN:
      arrange_column(all, options_);
      break;
    case GROUP_ARRANGE_GRID: {
      const Size size = arrange_grid(all, rect_.origin(), options_);
      rect_ = {rect_.x, rect_.y, size.width, size.height};
      return;
    }
  }
  // Starting from a member instead of the old rect_ lets the rectangle shrink.
  rect_ = all.front()->rect();
  for (const Placeable* member : all) rect_ = bounding(rect_, member->rect());
}

void Group::group_anchor() {
  const auto& [target, anchor_compass, own_compass, shift] = options_.anchor;
  if (!target) return;
  // With the target's south at (50, 20), a shift of (0, 15) and the group's own north 20 to the
  // right of its origin, the group goes to (30, 35).
  move_to(rect_.origin() + compass_point(target->rect(), anchor_compass) + shift -
          compass_point(rect_, own_compass));
}

}  // namespace uilib
