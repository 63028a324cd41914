/*
 * Provides text fields and bounded number fields on top of Fl_Input. The shared input widget
 * offers keys to a filter first, takes Return as an action or a move to the next editable field,
 * and draws secrets as stars and places clicks among them itself. A text field remembers the bytes
 * it was given, so that text() can return them in their encoding. A number field keeps its value
 * as text and clamps it when it is set, stepped, left or read through value(). A new width takes
 * effect through measure().
 */
#include "platform/toolkit/fields.h"

#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <cstdlib>

#include "platform/toolkit/encoding.h"
#include "platform/toolkit/native/pad.h"
#include "platform/toolkit/native/views.h"

namespace toolkit {
namespace {

using namespace native;

int width_for(int text_width) { return text_width + 2 * text_padding + 2; }

class Input : public Fl_Input {
 public:
  explicit Input(bool framed) : Fl_Input(0, 0, 1, 1), framed_(framed) {
    selection_color(color::selection);
    cursor_color(color::accent);
    when(FL_WHEN_NEVER);
    set_read_only(false);
  }

  void set_read_only(bool read_only) {
    readonly(read_only);
    visible_focus(!read_only);
    redraw();
  }

  int handle(int event) override {
    if (event == FL_KEYBOARD && take_key()) return 1;
    // draw() picks the outline by focus, so both changes need a redraw.
    if (event == FL_FOCUS || event == FL_UNFOCUS) redraw();
    if (event == FL_UNFOCUS) call(on_leave);
    // Read-only text can be selected with the mouse, but is no stop for the Tab key.
    if (event == FL_FOCUS && readonly() && Fl::event() != FL_PUSH) return 0;
    if (input_type() == FL_SECRET_INPUT && (event == FL_PUSH || event == FL_DRAG)) {
      return place_among_stars(event);
    }
    return Fl_Input::handle(event);
  }

  KeyFilter on_key;
  Action on_return;
  Action on_leave;

 private:
  // The filter can take even Return. Otherwise Return ends here, whether or not there is another
  // field to go to.
  bool take_key() {
    if (call(on_key, current_key())) return true;
    if (!is_return_key()) return false;
    on_return ? call(on_return) : move_to_next_field();
    return true;
  }

  // Walks depth first in the order of the children. A hidden or inactive group is skipped with all
  // its fields.
  static void collect_fields(const Fl_Group& group, std::vector<Input*>& fields) {
    for (Fl_Widget* child : children_of<Fl_Widget>(group)) {
      if (!child->takesevents()) continue;
      if (auto* input = dynamic_cast<Input*>(child)) fields.push_back(input);
      if (child->as_group()) collect_fields(*child->as_group(), fields);
    }
  }

  void move_to_next_field() {
    std::vector<Input*> fields;
    collect_fields(*window(), fields);
    // Puts this field first so that the search wraps: from B, the fields A, B, C become B, C, A,
    // and A is reached after C. Without another editable field the focus stays.
    std::rotate(fields.begin(), std::ranges::find(fields, this), fields.end());
    const auto next = std::ranges::find_if(
        fields, [this](const Input* field) { return field != this && !field->readonly(); });
    if (next != fields.end()) (*next)->take_focus();
  }

  void draw() override {
    const bool editable = !readonly() && active_r();
    const auto edge = editable && Fl::focus() == this ? focused_field_box : field_box;
    box(framed_ ? edge : bare_field_box);
    color(framed_ && editable ? color::field : color::window);
    input_type() == FL_SECRET_INPUT ? draw_stars() : Fl_Input::draw();
  }

  // The toolkit would echo a bullet for each character of a secret; ours shows a "*".
  void draw_stars() {
    draw_box(box(), color());
    // Must come before star_row(), whose left edge depends on the scroll.
    scroll_to_cursor();
    const auto row = star_row();
    fl_push_clip(row.area.x, row.area.y, row.area.width, row.area.height);
    const int top = row.area.y + (row.area.height - fl_height()) / 2;
    const bool focused = Fl::focus() == this;
    // position() and mark() are byte offsets, which stars_before() turns into characters; either
    // can be the smaller.
    const int first = stars_before(std::min(position(), mark()));
    const int last = stars_before(std::max(position(), mark()));
    if (focused && first != last) {
      fl_color(selection_color());
      fl_rectf(row.left + first * row.star, top, (last - first) * row.star, fl_height());
    }
    fl_color(textcolor());
    fl_draw(std::string(stars_before(size()), '*').c_str(), row.left,
            top + fl_height() - fl_descent());
    if (focused && first == last && !readonly()) {
      fl_color(cursor_color());
      fl_rectf(row.left + stars_before(position()) * row.star, top, cursor_width, fl_height());
    }
    fl_pop_clip();
  }

  // Where the stars stand as last drawn: inside the box, from `left` on, `star` pixels apart.
  struct StarRow {
    Rect area;
    int left;
    int star;
  };

  StarRow star_row() const {
    const Rect area{x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()),
                    h() - Fl::box_dh(box())};
    // fl_width() measures in the current font, so that has to be set first. The width is at least
    // 1 because place_among_stars() divides by it.
    fl_font(textfont(), textsize());
    const int star = std::max(1, static_cast<int>(fl_width('*')));
    return {area, area.x + margin - scroll_, star};
  }

  // Scrolls no further than the cursor needs, so that the stars stay under a click, and leaves
  // no room after the last star that the first ones could fill.
  void scroll_to_cursor() {
    const auto row = star_row();
    const int cursor = stars_before(position()) * row.star;
    // In an area 100 wide this is 3 + 2 - 100 = -95. With 20 stars of 8 pixels and the cursor at
    // the end, 160 - 95 = 65 is the least scroll that shows it; with the cursor back at 0 the
    // scroll returns to 0.
    const int beyond_view = margin + cursor_width - row.area.width;
    // Deleting stars lowers the scroll: ten of 8 pixels need none in that area, since 80 - 95 is
    // negative.
    const int before_end =
        std::min(scroll_, std::max(0, stars_before(size()) * row.star + beyond_view));
    scroll_ = std::max(cursor + beyond_view, std::min(before_end, cursor));
  }

  int stars_before(int byte) const {
    return fl_utf_nb_char(reinterpret_cast<const uchar*>(value()), byte);
  }

  // The toolkit places a click by glyphs of its own, wider than our stars and never scrolled as
  // ours are, so the cursor goes to the gap between the stars nearest the pointer instead. A
  // double click keeps what the toolkit chose, as it selects the whole secret.
  int place_among_stars(int event) {
    const auto row = star_row();
    // Half a star is added to round to the nearest gap: with stars of 8 pixels, 13 pixels from the
    // left give (13 + 4) / 8 = 2, and 11 give 1. A pointer beyond either end takes the first or
    // last gap.
    const int stars =
        std::clamp((Fl::event_x() - row.left + row.star / 2) / row.star, 0, stars_before(size()));
    const int handled = Fl_Input::handle(event);
    if (Fl::event_clicks() != 0) return handled;
    int byte = 0;
    // Turns stars into bytes, as a character can take several. At least one byte is stepped, since
    // fl_utf8len() gives -1 for a byte that cannot start a character.
    for (int star = 0; star < stars; ++star) byte += std::max(1, fl_utf8len(value()[byte]));
    // A drag or a Shift click keeps the mark and so selects up to the pointer; a plain click puts
    // both ends in one place.
    const bool extends = event == FL_DRAG || Fl::event_state(FL_SHIFT);
    position(byte, extends ? mark() : byte);
    return handled;
  }

  static constexpr int margin = 3;
  static constexpr int cursor_width = 2;
  const bool framed_;
  int scroll_ = 0;  ///< How far the stars are moved to the left.
};

class TextFieldView : public ItemView {
 public:
  explicit TextFieldView(TextFieldOptions options)
      : ItemView(options.label, options.position, options.help_key),
        input(options.framed),
        value_width(width_for(options.columns * character_width())),
        file_name_(options.file_name),
        secret_(options.secret) {
    add(input);
    if (secret_) input.type(FL_SECRET_INPUT);
    input.maximum_size(options.capacity);
    input.set_read_only(options.read_only);
    input.on_return = std::move(options.on_return);
    input.on_key = std::move(options.on_key);
    // Comes after set_read_only(), as that decides where the cursor goes.
    set_text(options.text);
  }

  std::string text() const {
    const std::string shown = input.value();
    // Even after a plain ASCII original, é typed into a file name stays C3 A9, where another field
    // would return E9.
    return file_name_ && is_utf8(original_) ? shown : read_back(shown, original_);
  }

  void set_text(const std::string& text) {
    original_ = text;
    input.value(to_display(text).c_str());
    // The start of a long text is what is read, and its end is what is typed on.
    input.position(input.readonly() ? 0 : input.size());
  }

  bool wants_first_focus() const override { return !input.readonly(); }

  void describe(Outline& outline) const override {
    const auto length = fl_utf_nb_char(reinterpret_cast<const uchar*>(input.value()), input.size());
    auto& field = outline.emplace_back(element(Role::text_field, input));
    // A secret is described by its length alone, one star for each character.
    field.value = secret_ ? std::string(length, '*') : input.value();
    field.active = field.active && !input.readonly();
  }

  Input input;
  int value_width;

 private:
  Size value_size() const override { return {value_width, Item::height}; }
  void place_value(Rect rect) override { place(input, rect); }

  const bool file_name_;
  const bool secret_;
  std::string original_;
};

class NumberFieldView : public ItemView {
 public:
  explicit NumberFieldView(const NumberFieldOptions& options)
      : ItemView(options.label, options.position, options.help_key), options_(options) {
    add(input_);
    input_.type(FL_INT_INPUT);
    input_.maximum_size(options.digits);
    // A step of 0 rewrites the text within bounds when the focus leaves: 500 with a maximum of 100
    // becomes 100.
    input_.on_leave = [this] { step(0); };
    input_.on_key = [this](const KeyEvent& event) {
      if (event.key != Key::up && event.key != Key::down) return false;
      step(event.key == Key::up ? 1 : -1);
      return true;
    };
    add_stepper(up_, Direction::up, 1);
    add_stepper(down_, Direction::down, -1);
    set_value(options.value);
  }

  // Bounded on reading too, as the text may be half typed. atoi() gives 0 for empty text, which a
  // minimum of 1 turns into 1.
  int value() const { return bounded(std::atoi(input_.value())); }
  void set_value(int value) { input_.value(std::to_string(bounded(value)).c_str()); }

  void describe(Outline& outline) const override {
    outline.emplace_back(element(Role::text_field, input_)).value = input_.value();
  }

 private:
  static constexpr int stepper_width = 18;

  // std::clamp needs a minimum that is not above the maximum.
  int bounded(int value) const { return std::clamp(value, options_.minimum, options_.maximum); }
  void step(int change) { set_value(value() + change); }

  void add_stepper(Pad& pad, Direction direction, int change) {
    add(pad);
    // Keeps the steppers out of Tab navigation; the arrow keys do their work from within the
    // field.
    pad.clear_visible_focus();
    pad.paint = [&pad, direction] {
      draw_arrow(rect_of(pad).centre(), direction, pad.draw_face());
    };
    pad.on_press = [this, change] { step(change); };
  }

  Size value_size() const override {
    return {width_for(options_.digits * text_width("0")) + stepper_width, Item::height};
  }

  void place_value(Rect rect) override {
    const int half = rect.height / 2;
    // In a value 80 wide the input takes 62 pixels and the steppers start at 63, which leaves a
    // gap of one pixel.
    const int steppers = rect.right() - stepper_width + 1;
    place(input_, {rect.x, rect.y, rect.width - stepper_width, rect.height});
    place(up_, {steppers, rect.y, stepper_width - 1, half});
    place(down_, {steppers, rect.y + half, stepper_width - 1, half});
  }

  const NumberFieldOptions options_;
  Input input_{true};
  Pad up_;
  Pad down_;
};

}  // namespace

TextField::TextField(Panel& panel, TextFieldOptions options)
    : Item(panel, make_view<TextFieldView>(std::move(options))) {}

std::string TextField::text() const { return view_as<TextFieldView>(*this).text(); }

void TextField::set_text(const std::string& text) { view_as<TextFieldView>(*this).set_text(text); }

void TextField::set_columns(int columns) {
  set_value_width(width_for(columns * character_width()));
}

void TextField::set_value_width(int width) {
  // Even a width of 0 leaves the room of a field for empty text.
  view_as<TextFieldView>(*this).value_width = std::max(width, width_for(0));
  view().measure();
}

void TextField::fit_to_text() { set_value_width(width_for(text_width(to_display(text())))); }

bool TextField::is_read_only() const { return view_as<TextFieldView>(*this).input.readonly() != 0; }

void TextField::set_read_only(bool read_only) {
  view_as<TextFieldView>(*this).input.set_read_only(read_only);
}

// An empty handler brings back the move to the next field.
void TextField::set_on_return(Action handler) {
  view_as<TextFieldView>(*this).input.on_return = std::move(handler);
}

void TextField::set_on_key(KeyFilter filter) {
  view_as<TextFieldView>(*this).input.on_key = std::move(filter);
}

NumberField::NumberField(Panel& panel, const NumberFieldOptions& options)
    : Item(panel, make_view<NumberFieldView>(options)) {}

int NumberField::value() const { return view_as<NumberFieldView>(*this).value(); }

void NumberField::set_value(int value) { view_as<NumberFieldView>(*this).set_value(value); }

}  // namespace toolkit
