/*
 * Implements the list as a native ListView that holds the options, rows and selection, with List
 * as a thin front to it. Clicks and keys meet in choose(), which selects the row and then calls
 * on_select; List::select goes straight to the view's select() and so calls no handler. The scroll
 * position lives only in the scroll bar, counted in rows, and drawing, hit testing and describing
 * read it through top(). Whatever changes the rows or their visible number must therefore pass
 * through scroll_to() again.
 */
#include "platform/toolkit/list.h"

#include <FL/x.H>

#include "platform/toolkit/encoding.h"
#include "platform/toolkit/native/views.h"

namespace toolkit {
namespace {

using namespace native;

constexpr int border = 2;
// A glyph 16 wide leaves a gap of 6 before the text.
constexpr int glyph_room = 22;
constexpr int rows_per_wheel_notch = 3;

// Control characters have no shape of their own.
std::string shown_text(const std::string& text) {
  auto shown = to_display(text);
  // Taking the byte as unsigned matters: as signed chars, bytes from 128 up would be negative and
  // turn into spaces too.
  std::ranges::replace_if(
      shown, [](unsigned char byte) { return byte < ' '; }, ' ');
  return shown;
}

class ListView : public SelfLabelledView {
 public:
  // The base class is initialised before the options member, so it reads the title, position and
  // key before they are moved away.
  explicit ListView(ListOptions given)
      : SelfLabelledView(given.title, given.position, given.help_key), options(std::move(given)) {
    add(area_);
    add(scrollbar_);
    area_.on_event = [this](int event) { return handle_rows(event); };
    style_scrollbar(scrollbar_);
    scrollbar_.linesize(1);
    // The bar has already stored its new value, which top() reads, so a redraw is all that
    // scrolling needs.
    scrollbar_.callback([](Fl_Widget* scrollbar) { scrollbar->parent()->redraw(); });
  }

  int row_height() const { return font_size_of(options.typeface) + text_padding + 1; }
  int count() const { return static_cast<int>(rows.size()); }

  void scroll_to(int first) {
    // With 25 rows and 10 shown, the first row can be at most 15. A list that fits stays at 0.
    first = std::clamp(first, 0, std::max(count() - options.rows_shown, 0));
    scrollbar_.value(first, options.rows_shown, 0, count());
    count() > options.rows_shown ? scrollbar_.show() : scrollbar_.hide();
    redraw();
  }

  void select(std::optional<int> row) {
    selection = row && *row >= 0 && *row < count() ? row : std::nullopt;
    // Scrolls no further than necessary. With 10 rows shown from 0, selecting row 12 gives the
    // bounds 3 and 12, so the top becomes 3; a row already in view leaves the top alone.
    scroll_to(selection ? std::clamp(top(), *row - options.rows_shown + 1, *row) : top());
  }

  void describe(Outline& outline) const override {
    auto& list = outline.emplace_back(element(Role::list, area_));
    for (const auto& row : rows) list.value += shown_text(row.text) + '\n';
    for (int row = top(); row < end_of_view(); ++row) {
      auto& described = outline.emplace_back(element(Role::row, area_));
      described.label = shown_text(rows[row].text);
      described.rect = row_rect(row);
      described.selected = selection == row;
    }
  }

  ListOptions options;
  std::vector<ListRow> rows;
  std::optional<int> selection;

 private:
  int top() const { return scrollbar_.value(); }
  int end_of_view() const { return std::min(top() + options.rows_shown, count()); }
  int title_height() const { return caption.empty() ? 0 : row_height() + border; }

  Rect row_rect(int row) const {
    // The bar's room is kept free in the layout, and rows are painted across it while the bar is
    // hidden.
    const int width = area_.w() + (scrollbar_.visible() ? 0 : scrollbar_size);
    return {area_.x(), area_.y() + (row - top()) * row_height(), width, row_height()};
  }

  Size value_size() const override {
    return {options.width, title_height() + options.rows_shown * row_height() + 2 * border};
  }

  void place_value(Rect rect) override {
    const Rect inside = inset(rect, border, border);
    const Rect area{inside.x, inside.y + title_height(), inside.width - scrollbar_size,
                    inside.height - title_height()};
    place(area_, area);
    place(scrollbar_, {area.right(), area.y, scrollbar_size, area.height});
    scroll_to(top());
  }

  bool handle_rows(int event) {
    switch (event) {
      case FL_PUSH:
        area_.take_focus();
        if (Fl::event_button() != FL_LEFT_MOUSE) return true;
        // With the top at 5 and rows 20 high, a click 47 pixels down gives 5 + 2, row 7.
        return choose(top() + (Fl::event_y() - area_.y()) / row_height());
      case FL_MOUSEWHEEL:
        if (!Fl::event_inside(this)) return false;
        scroll_to(top() + Fl::event_dy() * rows_per_wheel_notch);
        return true;
      case FL_KEYBOARD:
        return handle_key(current_key().key);
      case FL_FOCUS:
      case FL_UNFOCUS:
        redraw();
        return true;
      default:
        return false;
    }
  }

  bool handle_key(Key key) {
    if (key == Key::enter && selection && options.on_return) {
      call(options.on_return, *selection);
      return true;
    }
    const auto target = row_after(key);
    // The test for an empty list must precede the clamp, whose upper bound would otherwise be -1.
    if (!target || rows.empty()) return false;
    const int row = std::clamp(*target, 0, count() - 1);
    // A key that leads nowhere new, such as Up on the first row, is swallowed without calling
    // on_select.
    return row == selection || choose(row);
  }

  std::optional<int> row_after(Key key) const {
    // Without a selection, counting starts just above the first row: Down gives 0, and Page Down
    // with 10 rows shown gives 9. Results may lie outside the list; handle_key clamps them.
    const int from = selection.value_or(-1);
    const std::pair<Key, int> moves[] = {{Key::up, from - 1},
                                         {Key::down, from + 1},
                                         {Key::page_up, from - options.rows_shown},
                                         {Key::page_down, from + options.rows_shown},
                                         {Key::home, 0},
                                         {Key::end, count() - 1}};
    for (const auto& [known, row] : moves) {
      if (known == key) return row;
    }
    return std::nullopt;
  }

  bool choose(int row) {
    // A click below the last row is used up but keeps the selection.
    if (row >= count()) return true;
    select(row);
    call(options.on_select, row, EventTime(fl_event_time));
    return true;
  }

  void draw() override {
    draw_plate(rect_of(*this), color::field, Fl::focus() == &area_ ? color::accent : color::edge);
    if (!caption.empty()) {
      const Rect title{x() + 1, y() + 1, w() - 2, title_height()};
      fill(title, color::footer);
      // The title box starts 1 pixel in, hence the - 1: its text begins border + text_padding from
      // the edge, as that of a row without a glyph does, so headings line up with columns.
      draw_text(shown_text(caption), inset(title, text_padding + border - 1, 0), color::quiet_text,
                FL_ALIGN_LEFT, options.typeface);
    }
    for (int row = top(); row < end_of_view(); ++row) draw_row(row);
    draw_child(scrollbar_);
  }

  void draw_row(int row) const {
    const Fl_Color ground = selection == row ? color::selection : color::field;
    fill(row_rect(row), ground);
    Rect room = inset(row_rect(row), text_padding, 0);
    if (const Bitmap* glyph = rows[row].glyph) {
      draw_bitmap(*glyph, {room.x, room.y, glyph->size().width, room.height}, color::accent,
                  ground);
      room = {room.x + glyph_room, room.y, room.width - glyph_room, room.height};
    }
    draw_text(shown_text(rows[row].text), room, text_color(*this), FL_ALIGN_LEFT, options.typeface);
  }

  InputArea area_;
  Fl_Scrollbar scrollbar_{0, 0, 1, 1};
};

}  // namespace

List::List(Panel& panel, ListOptions options)
    : Item(panel, make_view<ListView>(std::move(options))) {}

const std::vector<ListRow>& List::rows() const { return view_as<ListView>(*this).rows; }

void List::set_rows(std::vector<ListRow> rows) {
  auto& list = view_as<ListView>(*this);
  list.rows = std::move(rows);
  // The old index could point at an unrelated row or past the end of the new ones.
  list.selection.reset();
  list.scroll_to(0);
}

void List::set_title(const std::string& title) { set_label(title); }

std::optional<int> List::selection() const { return view_as<ListView>(*this).selection; }

void List::select(std::optional<int> row) { view_as<ListView>(*this).select(row); }

int List::rows_shown() const { return view_as<ListView>(*this).options.rows_shown; }

void List::set_rows_shown(int rows) {
  // At least one row is needed, or the lower bound of the clamp in select() would exceed the
  // upper.
  view_as<ListView>(*this).options.rows_shown = std::max(rows, 1);
  view().measure();
}

void List::set_width(int width) {
  view_as<ListView>(*this).options.width = std::max(width, 2 * scrollbar_size);
  view().measure();
}

int List::row_height() const { return view_as<ListView>(*this).row_height(); }

int List::scrollbar_width() { return scrollbar_size; }

}  // namespace toolkit
