/*
 * Gives panes and items their common behaviour: size, label, drawing, description for the outline,
 * and translation of key events. `measure` takes the offset and size of the value from the derived
 * view, resizes the item, and hands the resulting rectangle back through `place_value`. It has to
 * be called again when the label or the value changes size.
 */
#include "platform/toolkit/native/views.h"

#include <algorithm>
#include <utility>

#include "platform/toolkit/encoding.h"

namespace toolkit::native {
namespace {

constexpr int label_gap = 8;
// The bytes of UTF-8 that continue a character.
constexpr unsigned utf8_lead_mask = 0xC0;
constexpr unsigned utf8_follower = 0x80;

Key key_named_by(int symbol) {
  constexpr std::pair<int, Key> names[] = {
      {FL_Enter, Key::enter},         {FL_KP_Enter, Key::enter}, {FL_Tab, Key::tab},
      {FL_BackSpace, Key::backspace}, {FL_Delete, Key::del},     {FL_Escape, Key::escape},
      {FL_Home, Key::home},           {FL_End, Key::end},        {FL_Page_Up, Key::page_up},
      {FL_Page_Down, Key::page_down}, {FL_Up, Key::up},          {FL_Down, Key::down},
      {FL_Left, Key::left},           {FL_Right, Key::right}};
  // The names are tried first, since keys such as Enter and Tab carry text as well. The fallback
  // reads the current event, so this only makes sense while one is being handled.
  for (const auto& [known, key] : names) {
    if (known == symbol) return key;
  }
  return Fl::event_length() > 0 ? Key::character : Key::other;
}

}  // namespace

View::View() : Fl_Group(0, 0, 1, 1) {
  // A group's constructor makes it the parent of widgets created next; this stops that.
  end();
  resizable(nullptr);
}

Element View::element(Role role, const Fl_Widget& part) const {
  return {.role = role,
          .help_key = to_display(help_key),
          .rect = rect_of(part),
          .active = part.active_r() != 0,
          .focused = part.contains(Fl::focus()) != 0};
}

ItemView::ItemView(std::string label, Point position, std::string key)
    : caption(std::move(label)), origin(position) {
  help_key = std::move(key);
}

void ItemView::measure() {
  // The cast is unchecked, so an item's parent must be a pane.
  const auto* pane = static_cast<const PaneView*>(parent());
  const Point corner = pane ? pane->contents_origin() + origin : origin;
  const Point offset = value_offset();
  const Size value = value_size();
  // A label above the value may be the wider of the two.
  const int label_width = offset.y > 0 && !caption.empty() ? text_width(shown_label()) : 0;
  // With a label 90 wide above a value of 60 by 24 at offset (0, 18), the item becomes 90 by 42.
  resize(corner.x, corner.y, std::max(offset.x + value.width, label_width),
         offset.y + value.height);
  // Only now, as the value's rectangle is worked out from the new size.
  place_value(value_rect());
  // The parent repaints, because the item may have left an area that it no longer covers.
  if (parent()) parent()->redraw();
}

Rect ItemView::value_rect() const {
  const Point offset = value_offset();
  return {x() + offset.x, y() + offset.y, w() - offset.x, h() - offset.y};
}

Point ItemView::value_offset() const {
  return {caption.empty() ? 0 : text_width(shown_label()) + label_gap, 0};
}

void ItemView::draw() {
  // If only children are damaged, the background stays, as filling it would wipe out children that
  // are not redrawn.
  if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
    fill(rect_of(*this), color::window);
    draw_label_and_decoration();
  }
  draw_children();
}

void ItemView::draw_label_and_decoration() {
  draw_text(shown_label(), {x(), y(), w(), Item::height}, text_color(*this));
}

std::string ItemView::shown_label() const { return to_display(caption); }

// What can be read of a one-line label, which is drawn in the item's width.
std::string ItemView::visible_label() const {
  std::string label = shown_label();
  if (label.find('\n') != std::string::npos) return label;
  while (!label.empty() && text_width(label) > w()) {
    std::size_t end = label.size() - 1;
    // Steps back to the first byte of the last character, so a two-byte letter is dropped whole.
    while (end > 0 && (static_cast<unsigned char>(label[end]) & utf8_lead_mask) == utf8_follower) {
      --end;
    }
    label.resize(end);
  }
  return label;
}

Element ItemView::element(Role role, const Fl_Widget& part) const {
  auto described = View::element(role, part);
  described.label = visible_label();
  return described;
}

KeyEvent current_key(bool pressed) {
  return {.key = key_named_by(Fl::event_key()),
          .character = Fl::event_length() == 1 ? Fl::event_text()[0] : '\0',
          .pressed = pressed,
          .shift = Fl::event_shift() != 0,
          .control = Fl::event_ctrl() != 0};
}

bool is_return_key() { return current_key().key == Key::enter; }

}  // namespace toolkit::native
