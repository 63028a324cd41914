// The colours, typefaces and shapes that every widget is drawn with.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Scrollbar.H>

#include <string>

#include "platform/toolkit/application.h"
#include "platform/toolkit/bitmap.h"

namespace toolkit::native {

namespace color {

// 0xRRGGBB00
inline constexpr Fl_Color window = 0xF3F4F600;
inline constexpr Fl_Color footer = 0xE7E9ED00;
inline constexpr Fl_Color field = 0xFFFFFF00;
inline constexpr Fl_Color button = 0xFDFDFE00;
inline constexpr Fl_Color hover = 0xEAF1FA00;
inline constexpr Fl_Color selection = 0xCFE1F700;
inline constexpr Fl_Color line = 0xD3D7DE00;
inline constexpr Fl_Color edge = 0xB4BBC600;
inline constexpr Fl_Color text = 0x1F293300;
inline constexpr Fl_Color quiet_text = 0x56606D00;
inline constexpr Fl_Color inactive_text = 0xA0A7B100;
inline constexpr Fl_Color accent = 0x2B6CB000;
inline constexpr Fl_Color dark_accent = 0x21548A00;

}  // namespace color

inline constexpr int font_size = 13;
inline constexpr int line_height = 18;
inline constexpr int scrollbar_size = 14;
/// Between a shape's edge and the text inside it.
inline constexpr int text_padding = 6;

/// White, with an edge that takes the accent colour while the widget has the keyboard.
inline constexpr auto field_box = FL_FREE_BOXTYPE;
inline constexpr auto focused_field_box = static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 1);
/// The same room inside, but no edge.
inline constexpr auto bare_field_box = static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 2);
inline constexpr auto menu_box = static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 3);
/// The library numbers the pressed form of a box one higher than the box.
inline constexpr auto thumb_box = static_cast<Fl_Boxtype>(FL_FREE_BOXTYPE + 4);

void install_theme();
void style_scrollbar(Fl_Scrollbar& scrollbar);

Fl_Font font_of(Typeface typeface);
int font_size_of(Typeface typeface);

/// Texts are UTF-8 from here on, and are drawn as they stand.
int text_width(const std::string& text, Typeface typeface = Typeface::regular);
/// One line, centred in the rectangle's height. `align` is left, centre or right.
void draw_text(const std::string& text, Rect rect, Fl_Color ink, Fl_Align align = FL_ALIGN_LEFT,
               Typeface typeface = Typeface::regular);
Fl_Color text_color(const Fl_Widget& widget);

void fill(Rect rect, Fl_Color color);
/// A rectangle with softened corners, standing on the window's colour.
void draw_plate(Rect rect, Fl_Color face, Fl_Color edge);

enum class Direction { up, down };
void draw_arrow(Point centre, Direction direction, Fl_Color ink);

/// Centred in the rectangle, with its steps smoothed against `ground`.
void draw_bitmap(const Bitmap& bitmap, Rect rect, Fl_Color ink, Fl_Color ground);

inline Rect rect_of(const Fl_Widget& widget) {
  return {widget.x(), widget.y(), widget.w(), widget.h()};
}

inline void place(Fl_Widget& widget, Rect rect) {
  widget.resize(rect.x, rect.y, rect.width, rect.height);
}

inline Rect inset(Rect rect, int across, int down) {
  return {rect.x + across, rect.y + down, rect.width - 2 * across, rect.height - 2 * down};
}

}  // namespace toolkit::native
