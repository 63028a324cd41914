/*
 * Replaces the library's colours, label drawing and box shapes with the toolkit's own, and offers
 * the drawing helpers that widgets share. `install_theme` changes the library's global tables, so
 * it affects every widget that uses those entries. The custom boxes are registered as callbacks
 * and end in the same `fill` and `draw_plate` that widgets can call directly. The text helpers
 * work through the library's current font, which `text_width` sets and leaves set.
 */
#include "platform/toolkit/native/theme.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <utility>

namespace toolkit::native {
namespace {

// The library's own labels give '@' and '&' a meaning, and ours hold the user's text.
void draw_plain_label(const Fl_Label* label, int x, int y, int width, int height, Fl_Align align) {
  // The global is put back afterwards, because the library's other drawing reads it too.
  const char shortcuts = std::exchange(fl_draw_shortcut, 0);
  fl_font(label->font, label->size);
  fl_color(label->color);
  fl_draw(label->value, x, y, width, height, align, nullptr, false);
  fl_draw_shortcut = shortcuts;
}

// Must use the same font and switches as the drawing above, or the space reserved would not fit
// what is drawn.
void measure_plain_label(const Fl_Label* label, int& width, int& height) {
  const char shortcuts = std::exchange(fl_draw_shortcut, 0);
  fl_font(label->font, label->size);
  fl_measure(label->value, width, height, false);
  fl_draw_shortcut = shortcuts;
}

void define_field_box(Fl_Boxtype type, Fl_Box_Draw_F* draw) {
  constexpr int across = text_padding - 1;
  constexpr int down = 3;
  // The last two numbers are what both sides take together: with 5 across and 3 down, a box of 100
  // by 24 leaves 90 by 18 inside.
  Fl::set_boxtype(type, draw, across, down, 2 * across, 2 * down);
}

void define_boxes() {
  define_field_box(field_box, [](int x, int y, int width, int height, Fl_Color face) {
    const bool active = Fl::draw_box_active();
    // An inactive field, or one with another face, gets the paler edge.
    draw_plate({x, y, width, height}, face,
               active && face == color::field ? color::edge : color::line);
  });
  define_field_box(focused_field_box, [](int x, int y, int width, int height, Fl_Color face) {
    draw_plate({x, y, width, height}, face, color::accent);
  });
  define_field_box(bare_field_box, [](int x, int y, int width, int height, Fl_Color face) {
    fill({x, y, width, height}, face);
  });
  const auto draw_menu = [](int x, int y, int width, int height, Fl_Color face) {
    fill({x, y, width, height}, face);
    fl_rect(x, y, width, height, color::edge);
  };
  constexpr int menu_margin = 3;
  Fl::set_boxtype(menu_box, draw_menu, menu_margin, menu_margin, 2 * menu_margin, 2 * menu_margin);
  const auto draw_thumb = [](int x, int y, int width, int height, Fl_Color face) {
    constexpr int margin = 3;
    fill({x, y, width, height}, color::window);
    // A scroll bar draws its two square arrow buttons with the box of its thumb.
    const bool is_arrow_button = width == scrollbar_size && height == scrollbar_size;
    if (is_arrow_button) return;
    // The thumb fills the bar's thickness, so its width tells the direction. An upright thumb of
    // 14 by 40 is drawn as a plate of 8 by 40.
    const bool upright = width == scrollbar_size;
    draw_plate(inset({x, y, width, height}, upright ? margin : 0, upright ? 0 : margin), face,
               face);
  };
  Fl::set_boxtype(thumb_box, draw_thumb, 0, 0, 0, 0);
  // Setting the lowest bit gives the next number only while `thumb_box` is even, which matters
  // when box types are added before it.
  Fl::set_boxtype(static_cast<Fl_Boxtype>(thumb_box | 1), draw_thumb, 0, 0, 0, 0);
}

// How much of a pixel is ink once each step of a slanted edge has its corner cut.
float coverage(const Bitmap& bitmap, int x, int y) {
  constexpr float per_corner = 0.25F;
  const bool ink = bitmap.has_ink(x, y);
  float covered = 0;
  for (const int dx : {-1, 1}) {
    for (const int dy : {-1, 1}) {
      const bool beside = bitmap.has_ink(x + dx, y);
      const bool on_a_step = beside == bitmap.has_ink(x, y + dy) &&
                             beside != bitmap.has_ink(x - dx, y) &&
                             beside != bitmap.has_ink(x, y - dy);
      if (on_a_step ? beside : ink) covered += per_corner;
    }
  }
  return covered;
}

}  // namespace

void install_theme() {
  // Keeps the library from reading a palette of its own when the first window is shown.
  Fl::get_system_colors();
  // Has to follow the call above, which sets these entries itself. They are set one by one because
  // `Fl::background` would recompute the whole grey ramp, divider colours included.
  Fl::set_color(FL_BACKGROUND_COLOR, color::window);
  Fl::set_color(FL_BACKGROUND2_COLOR, color::field);
  Fl::set_color(FL_FOREGROUND_COLOR, color::text);
  Fl::set_color(FL_SELECTION_COLOR, color::selection);
  // The two lines of a menu's divider.
  Fl::set_color(FL_DARK3, color::line);
  Fl::set_color(FL_LIGHT3, color::field);
  FL_NORMAL_SIZE = font_size;
  Fl::scrollbar_size(scrollbar_size);
  Fl::set_labeltype(FL_NORMAL_LABEL, draw_plain_label, measure_plain_label);
  define_boxes();
}

void style_scrollbar(Fl_Scrollbar& scrollbar) {
  scrollbar.box(FL_FLAT_BOX);
  scrollbar.slider(thumb_box);
  // The second colour is the face of the thumb, and the label colour is that of the arrows.
  scrollbar.color(color::window, color::edge);
  scrollbar.labelcolor(color::quiet_text);
  scrollbar.clear_visible_focus();
}

Fl_Font font_of(Typeface typeface) {
  if (typeface == Typeface::fixed) return FL_COURIER;
  return typeface == Typeface::bold ? FL_HELVETICA_BOLD : FL_HELVETICA;
}

int font_size_of(Typeface typeface) {
  // Indexed by the size class, so it needs one entry for each class, in the order of the
  // enumeration. Only the fixed typeface follows the class.
  constexpr int size_of_class[] = {11, font_size, 15, 19};
  return typeface == Typeface::fixed ? size_of_class[static_cast<int>(size_class())] : font_size;
}

int text_width(const std::string& text, Typeface typeface) {
  fl_font(font_of(typeface), font_size_of(typeface));
  // Rounded up, so that a width of 40.2 reserves 41 pixels and the last character is not cut.
  return static_cast<int>(std::ceil(fl_width(text.c_str())));
}

void draw_text(const std::string& text, Rect rect, Fl_Color ink, Fl_Align align,
               Typeface typeface) {
  // Comes first, because measuring also selects the font that the height, the descent and the
  // drawing below rely on. For text that is too long the spare room is negative: right-aligned
  // text then loses its beginning, and centred text both ends.
  const int spare = rect.width - text_width(text, typeface);
  const int indent = align == FL_ALIGN_LEFT ? 0 : align == FL_ALIGN_RIGHT ? spare : spare / 2;
  // In a rectangle at y 10 and 18 high, a font of height 16 and descent 4 has its baseline at 10 +
  // 17 - 4 = 23.
  const int baseline = rect.y + (rect.height + fl_height()) / 2 - fl_descent();
  fl_push_clip(rect.x, rect.y, rect.width, rect.height);
  fl_color(ink);
  fl_draw(text.c_str(), rect.x + indent, baseline);
  fl_pop_clip();
}

Fl_Color text_color(const Fl_Widget& widget) {
  return widget.active_r() ? color::text : color::inactive_text;
}

void fill(Rect rect, Fl_Color color) { fl_rectf(rect.x, rect.y, rect.width, rect.height, color); }

void draw_plate(Rect rect, Fl_Color face, Fl_Color edge) {
  constexpr float half = 0.5F;
  fill(rect, face);
  fl_rect(rect.x, rect.y, rect.width, rect.height, edge);
  // Each corner is paired with the step that leads inwards from it. The corner pixel vanishes into
  // the window's colour, and its three neighbours are blended to round it off, so this must come
  // after the face and the edge.
  for (const auto& [x, dx] : {std::pair(rect.x, 1), std::pair(rect.right() - 1, -1)}) {
    for (const auto& [y, dy] : {std::pair(rect.y, 1), std::pair(rect.bottom() - 1, -1)}) {
      fl_color(color::window);
      fl_point(x, y);
      fl_color(fl_color_average(edge, color::window, half));
      fl_point(x + dx, y);
      fl_point(x, y + dy);
      fl_color(fl_color_average(edge, face, half));
      fl_point(x + dx, y + dy);
    }
  }
}

void draw_arrow(Point centre, Direction direction, Fl_Color ink) {
  constexpr int rows = 4;
  fl_color(ink);
  for (int row = 0; row < rows; ++row) {
    // Upwards the rows are 1, 3, 5 and 7 pixels wide, downwards the reverse.
    const int reach = direction == Direction::up ? row : rows - 1 - row;
    fl_xyline(centre.x - reach, centre.y - rows / 2 + row, centre.x + reach);
  }
}

void draw_bitmap(const Bitmap& bitmap, Rect rect, Fl_Color ink, Fl_Color ground) {
  const auto [width, height] = bitmap.size();
  const Point corner{rect.x + (rect.width - width) / 2, rect.y + (rect.height - height) / 2};
  fl_push_clip(rect.x, rect.y, rect.width, rect.height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float covered = coverage(bitmap, x, y);
      // Pixels without ink keep what is already there, so `ground` has to be the colour actually
      // behind the bitmap for the blended ones to match.
      if (covered == 0) continue;
      fl_color(fl_color_average(ink, ground, covered));
      fl_point(corner.x + x, corner.y + y);
    }
  }
  fl_pop_clip();
}

}  // namespace toolkit::native
