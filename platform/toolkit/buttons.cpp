/*
 * Implements the button, the menu button and the message as views behind their panel items. Each
 * view computes the size of its value, places its pads there and paints from its current fields,
 * while the public classes forward to the view they made. Presses by the user and by the program
 * take the same path through the frame window.
 */
#include "platform/toolkit/buttons.h"

#include <sstream>

#include "platform/toolkit/native/frame_window.h"
#include "platform/toolkit/native/popup_menu.h"

namespace toolkit {
namespace {

using namespace native;

constexpr int label_padding = 12;
constexpr int narrowest_button = 56;
constexpr int image_padding = 4;
constexpr int arrow_room = 20;

class ButtonView : public SelfLabelledView {
 public:
  explicit ButtonView(ButtonOptions options)
      : SelfLabelledView(options.label, options.position, options.help_key),
        on_press(std::move(options.on_press)),
        image_size(options.image_size) {
    add(pad_);
    pad_.paint = [this] { paint(); };
    pad_.on_press = [this] { press(); };
  }

  // Goes through the frame window instead of calling the handler directly. A button that is in no
  // frame does nothing.
  void press() {
    if (FrameWindow* frame = frame_window_of(*this)) frame->press_button(on_press);
  }

  void describe(Outline& outline) const override { outline.push_back(element(Role::button, pad_)); }

  Action on_press;
  Bitmap image;
  Size image_size;
  bool accented = false;

 private:
  // Room kept for an image wins over the label even before an image is set: 48 by 48 gives 56 by
  // 56. A label 20 wide would need 44 and gets the minimum of 56.
  Size value_size() const override {
    if (image_size != Size()) {
      return {image_size.width + 2 * image_padding, image_size.height + 2 * image_padding};
    }
    return {std::max(text_width(shown_label()) + 2 * label_padding, narrowest_button),
            Item::height};
  }

  void place_value(Rect rect) override { place(pad_, rect); }

  void paint() const {
    const Fl_Color ink = pad_.draw_face(accented);
    if (image.empty()) {
      draw_text(shown_label(), rect_of(pad_), ink, FL_ALIGN_CENTER);
    } else {
      // Only the ordinary text colour is exchanged for the accent; any other ink that the face
      // asks for is kept.
      draw_bitmap(image, rect_of(pad_), ink == color::text ? color::dark_accent : ink,
                  pad_.face(accented));
    }
  }

  Pad pad_;
};

// Has two pads when a click chooses the default: the label's and the arrow's. Otherwise the
// label's pad is hidden and the arrow's pad covers the whole item and draws the label too.
class MenuButtonView : public SelfLabelledView {
 public:
  explicit MenuButtonView(MenuButtonOptions options)
      : SelfLabelledView(options.label, options.position, options.help_key),
        menu(std::move(options.menu)),
        split_(options.click_chooses_default) {
    add(default_pad_);
    add(menu_pad_);
    if (!split_) default_pad_.hide();
    default_pad_.paint = [this] {
      draw_text(shown_label(), rect_of(default_pad_), default_pad_.draw_face(), FL_ALIGN_CENTER);
    };
    default_pad_.on_press = [this] { choose_default(); };
    menu_pad_.paint = [this] { paint_menu_pad(); };
    menu_pad_.opens_menu = true;
    // The right button on the label opens the same menu as a press on the arrow.
    menu_pad_.on_press = default_pad_.on_right_button = [this] { run_menu(menu, *this); };
  }

  // A hidden pad cannot take the keyboard, so the choice follows split_.
  Fl_Widget* keyboard_widget() override { return split_ ? &default_pad_ : &menu_pad_; }

  void describe(Outline& outline) const override {
    if (split_) outline.push_back(element(Role::button, default_pad_));
    outline.push_back(element(Role::menu_button, menu_pad_));
  }

  Menu menu;

 private:
  Size value_size() const override {
    // In a single pad the arrow shares the padding on the label's right, so it needs less room of
    // its own.
    const int arrow = split_ ? arrow_room : arrow_room - text_padding;
    return {text_width(shown_label()) + 2 * label_padding + arrow, Item::height};
  }

  void place_value(Rect rect) override {
    const int label_width = split_ ? rect.width - arrow_room : 0;
    // The extra column makes the two pads overlap by one. At a width of 100 the label's pad covers
    // columns 0 to 80 and the arrow's 80 to 99, so they share one edge.
    place(default_pad_, {rect.x, rect.y, label_width + 1, rect.height});
    place(menu_pad_, {rect.x + label_width, rect.y, rect.width - label_width, rect.height});
  }

  void paint_menu_pad() const {
    const Rect rect = rect_of(menu_pad_);
    const Fl_Color ink = menu_pad_.draw_face();
    if (!split_) draw_text(shown_label(), inset(rect, label_padding, 0), ink);
    const int from_right = split_ ? arrow_room / 2 : label_padding + 1;
    draw_arrow({rect.right() - from_right, rect.centre().y + 1}, Direction::down, ink);
  }

  void choose_default() const {
    if (menu.entries.empty()) return;
    // A copy, because the handler may call set_menu and so destroy the entry that is being run.
    const MenuEntry entry = menu.entries.front();
    // An entry without an is_active test counts as active.
    if (!entry.is_active || entry.is_active()) call(entry.on_choice);
  }

  const bool split_;
  Pad default_pad_;
  Pad menu_pad_;
};

// Draws its text straight onto the item and has no pad, so there is nothing to place or press.
class MessageView : public SelfLabelledView {
 public:
  explicit MessageView(const MessageOptions& options)
      : SelfLabelledView(options.label, options.position, options.help_key),
        typeface_(options.bold ? Typeface::bold : Typeface::regular) {}

  void describe(Outline& outline) const override {
    outline.push_back(element(Role::message, *this));
  }

 private:
  std::vector<std::string> lines() const {
    std::vector<std::string> found;
    // The added newline makes getline return a last empty line as well: an empty label is one
    // blank line, and "a\n" is two lines.
    std::istringstream text(shown_label() + '\n');
    for (std::string line; std::getline(text, line);) found.push_back(line);
    return found;
  }

  // As wide as the widest line and one line_height tall for each, the same step that the drawing
  // below takes.
  Size value_size() const override {
    Size size;
    for (const auto& line : lines()) {
      size = {std::max(size.width, text_width(line, typeface_)), size.height + line_height};
    }
    return size;
  }

  void place_value(Rect) override {}

  void draw_label_and_decoration() override {
    Rect room{x(), y(), w(), line_height};
    for (const auto& line : lines()) {
      draw_text(line, room, text_color(*this), FL_ALIGN_LEFT, typeface_);
      room.y += line_height;
    }
  }

  const Typeface typeface_;
};

}  // namespace

Button::Button(Panel& panel, ButtonOptions options)
    : Item(panel, make_view<ButtonView>(std::move(options))) {}

// An empty image brings the label back but leaves the room at its last size. Measuring again comes
// last, since it depends on image_size.
void Button::set_image(const Bitmap& image) {
  auto& button = view_as<ButtonView>(*this);
  button.image = image;
  if (!image.empty()) button.image_size = image.size();
  button.measure();
}

void Button::set_on_press(Action handler) {
  view_as<ButtonView>(*this).on_press = std::move(handler);
}

void Button::press() { view_as<ButtonView>(*this).press(); }

// The accent changes colours and not the size, so a redraw is enough.
void Button::set_accented(bool accented) {
  view_as<ButtonView>(*this).accented = accented;
  view().redraw();
}

MenuButton::MenuButton(Panel& panel, MenuButtonOptions options)
    : Item(panel, make_view<MenuButtonView>(std::move(options))) {}

// The pads run whatever menu the view holds when they are pressed, so a new one needs neither
// measuring nor redrawing.
void MenuButton::set_menu(Menu menu) { view_as<MenuButtonView>(*this).menu = std::move(menu); }

Message::Message(Panel& panel, const MessageOptions& options)
    : Item(panel, make_view<MessageView>(options)) {}

}  // namespace toolkit
