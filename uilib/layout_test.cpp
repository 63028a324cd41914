/*
 * Checks the layout arithmetic on plain boxes and rectangles. Box takes the place of a panel item,
 * and arranged() runs one group over a list of sizes and returns where the boxes end up. Further
 * group tests build nested or shrinking groups by hand, and the popup tests pass the screen size
 * in, so the expected numbers don't depend on a display.
 */
#include <gmock/gmock.h>

#include <deque>

#include "uilib/group.h"
#include "uilib/popups.h"

namespace toolkit {
// GoogleTest finds this through the argument's namespace, so it has to be in toolkit for a failed
// expectation to print coordinates.
void PrintTo(const Point& point, std::ostream* out) { *out << point.x << "," << point.y; }
}  // namespace toolkit

namespace uilib {
namespace {

using toolkit::Point;
using toolkit::Rect;
using toolkit::Size;
using Points = std::vector<Point>;

// Its value starts label pixels to the right of its left edge, and what a group does to it can be
// read straight from the fields.
struct Box : toolkit::Placeable {
  explicit Box(Size size, int label_width = 0)
      : area{0, 0, size.width, size.height}, label(label_width) {}

  Rect rect() const override { return area; }
  void move_to(Point origin) override { area = {origin.x, origin.y, area.width, area.height}; }
  Point value_position() const override { return {area.x + label, area.y}; }
  void set_shown(bool value) override { shown = value; }
  void set_active(bool value) override { active = value; }

  Rect area;
  int label;
  bool shown = true;
  bool active = true;
};

// Where the group puts boxes of these sizes, from (10, 10).
Points arranged(GroupOptions options, const std::vector<std::pair<Size, int>>& sizes) {
  // The group keeps pointers to the boxes, and a deque doesn't move its elements when it grows at
  // the end.
  std::deque<Box> boxes;
  for (const auto& [size, label] : sizes)
    options.members.push_back(&boxes.emplace_back(size, label));
  options.position = {10, 10};
  const Group group(options);
  Points origins;
  for (const auto& box : boxes) origins.push_back(box.area.origin());
  return origins;
}

TEST(Group, AlignsColumnsAndRows) {
  const std::vector<std::pair<Size, int>> sizes = {{{50, 20}, 10}, {{80, 30}, 40}, {{21, 20}, 0}};
  const auto column = [&](ColumnAlign align) {
    return arranged({.arrangement = GROUP_ARRANGE_COLUMN, .column_align = align}, sizes);
  };
  EXPECT_EQ(column(ColumnAlign::lefts), (Points{{10, 10}, {10, 40}, {10, 80}}));
  // The values share x 50, as 40 + 10, 10 + 40 and 50 + 0. The centres below share it too, with
  // half of 21 rounded down to 10, and the right edges share x 90.
  EXPECT_EQ(column(ColumnAlign::values), (Points{{40, 10}, {10, 40}, {50, 80}}));
  EXPECT_EQ(column(ColumnAlign::centres), (Points{{25, 10}, {10, 40}, {40, 80}}));
  EXPECT_EQ(column(ColumnAlign::rights), (Points{{40, 10}, {10, 40}, {69, 80}}));

  const auto row = [&](RowAlign align) {
    return arranged({.arrangement = GROUP_ARRANGE_ROW, .row_align = align, .gap_x = 5}, sizes);
  };
  EXPECT_EQ(row(RowAlign::tops), (Points{{10, 10}, {65, 10}, {150, 10}}));
  // The tallest box, 30 high, has its middle at y 25, so those 20 high start at 15.
  EXPECT_EQ(row(RowAlign::middles), (Points{{10, 15}, {65, 10}, {150, 15}}));
  EXPECT_EQ(row(RowAlign::bottoms), (Points{{10, 20}, {65, 10}, {150, 20}}));
}

TEST(Group, FillsAGridInTheDirectionOfTheCountGiven) {
  const std::vector<std::pair<Size, int>> five(5, {{40, 20}, 0});
  // Steps are 40 + 10 across and 20 + 10 down. Two columns make three rows, filled downwards, so
  // the fourth box opens the second column.
  EXPECT_EQ(arranged({.arrangement = GROUP_ARRANGE_GRID, .column_count = 2}, five),
            (Points{{10, 10}, {10, 40}, {10, 70}, {60, 10}, {60, 40}}));
  EXPECT_EQ(arranged({.arrangement = GROUP_ARRANGE_GRID, .row_count = 2}, five),
            (Points{{10, 10}, {60, 10}, {110, 10}, {10, 40}, {60, 40}}));
  EXPECT_EQ(arranged({.arrangement = GROUP_ARRANGE_GRID}, five).back(), (Point{210, 10}));
}

// The second column starts at 10 + 75 + 10 = 95 and its values at 95 + 8 = 103, which puts its
// boxes at 103 - 5 and 103 - 8.
TEST(Group, LinesUpAGridsValuesColumnByColumn) {
  // The cells are 30 + 45 wide; the labels of the two columns reach 30 and 8.
  EXPECT_EQ(arranged({.arrangement = GROUP_ARRANGE_GRID,
                      .column_align = ColumnAlign::values,
                      .column_count = 2},
                     {{{50, 20}, 30}, {{50, 20}, 10}, {{50, 20}, 5}, {{20, 20}, 8}}),
            (Points{{10, 10}, {30, 40}, {98, 10}, {95, 40}}));
}

TEST(Group, AChangeInsideMovesWhatIsAnchoredToIt) {
  Box panel({400, 300}), first({100, 20}), second({60, 20}), button({40, 20});
  Group fields({.arrangement = GROUP_ARRANGE_COLUMN, .members = {&first}});
  Group buttons(
      {.members = {&button}, .anchor = {&fields, Compass::south, Compass::north, {0, 15}}});
  const Group all({.members = {&fields, &buttons}, .anchor = {.target = &panel}});
  EXPECT_EQ(first.area.origin(), (Point{10, 10}));
  // The south of fields is (60, 30); 15 further down, and half of the button's 40 to the left,
  // gives (40, 45).
  EXPECT_EQ(button.area.origin(), (Point{40, 45}));

  // With auto layout off the new member is taken in but nothing moves. Switching it on lays out
  // fields and then all, which anchors buttons again below the fields, now 50 high: 10 + 50 + 15 =
  // 75.
  fields.set_auto_layout(false);
  fields.group_set_members({&first, &second});
  EXPECT_EQ(button.area.origin(), (Point{40, 45}));
  fields.set_auto_layout(true);
  EXPECT_EQ(button.area.origin(), (Point{40, 75}));
  EXPECT_EQ(all.rect(), (Rect{10, 10, 100, 85}));
}

TEST(Group, MovesAndHidesItsMembersTogether) {
  Box left({30, 20}, 12), right({30, 20});
  Group row({.arrangement = GROUP_ARRANGE_ROW, .members = {&left, &right}});
  row.set_x(50);
  EXPECT_EQ(right.area.x, 90);
  // The group's value position is that of left, 12 pixels in, so a value at 112 puts the group at
  // 100.
  row.set_value_x(112);
  EXPECT_EQ(row.rect().x, 100);
  row.set_shown(false);
  row.set_active(false);
  EXPECT_FALSE(right.shown || right.active);
}

TEST(Group, ForgetsWhatIsDestroyedOrTakenOut) {
  Box kept({30, 20}), replacement({30, 20});
  auto doomed = std::make_unique<Box>(Size{30, 20});
  auto anchor = std::make_unique<Box>(Size{30, 20});
  auto group = std::make_unique<Group>(GroupOptions{.arrangement = GROUP_ARRANGE_ROW,
                                                    .members = {doomed.get(), &kept},
                                                    .anchor = below(*anchor, 5)});
  // Both go while the group still refers to them. The next layout has only kept to measure and no
  // target to move to.
  doomed.reset();
  anchor.reset();
  group->group_layout();
  EXPECT_EQ(group->rect(), kept.area);

  group->swap_member(kept, replacement);
  EXPECT_EQ(kept.holder(), nullptr);
  EXPECT_EQ(replacement.holder(), group.get());

  testing::internal::CaptureStderr();
  group->swap_member(kept, kept);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "member not found, not replaced\n");
  EXPECT_THAT(group->members(), testing::ElementsAre(&replacement));

  group.reset();
  EXPECT_EQ(replacement.holder(), nullptr);
}

TEST(Popups, ArePlacedByTheirBaseAndKeptOnTheScreen) {
  constexpr Size screen{1152, 900};
  constexpr Rect base{100, 100, 400, 300};
  // For the base at x 700 there are 700 pixels on the left and 1152 - 1100 = 52 on the right, so
  // beside means left, at 700 - 200 = 500.
  const struct {
    Rect base;
    Placement placement;
    Point position;
  } cases[] = {{base, WK_PLACE_RIGHT, {500, 100}},
               {base, WK_PLACE_LEFT, {-100, 100}},
               {base, WK_PLACE_ABOVE, {100, 0}},
               {base, WK_PLACE_BELOW, {100, 400}},
               {base, WK_PLACE_CENTRE, {200, 200}},
               {{100, 100, 50, 300}, WK_PLACE_CENTRE, {100, 200}},
               {base, WK_PLACE_BESIDE, {500, 100}},
               {{700, 0, 400, 300}, WK_PLACE_BESIDE, {500, 0}},
               {{700, 0, 400, 300}, WK_PLACE_OVER_UNDER, {700, 300}},
               {{700, 500, 400, 300}, WK_PLACE_OVER_UNDER, {700, 400}}};
  for (const auto& [from, placement, position] : cases) {
    EXPECT_EQ(popup_position(from, {200, 100}, placement, screen), position) << placement;
  }
  EXPECT_EQ(position_on_screen({1100, 850, 200, 100}, screen), (Point{952, 800}));
  EXPECT_EQ(position_on_screen({-100, 100, 200, 100}, screen), (Point{0, 100}));
  EXPECT_EQ(position_on_screen({0, 0, 1200, 100}, screen), (Point{-48, 0}));
}

TEST(Popups, ItemsAreCentredInTheirPanel) {
  Box panel({400, 300}), wide({100, 20}), narrow({80, 20});
  wide.set_y(33);
  // The row is 100 + 10 + 80 = 190 wide, which leaves (400 - 190) / 2 = 105 on the left; row -1
  // takes y 33 from wide.
  EXPECT_EQ(wk_center_items(panel, -1, {&wide, &narrow}), 105);
  EXPECT_EQ(narrow.area.origin(), (Point{215, 33}));
}

}  // namespace
}  // namespace uilib
