#include "platform/toolkit/native/views.h"

#include <utility>

#include "platform/toolkit/encoding.h"

namespace toolkit::native {
namespace {

constexpr int label_gap = 8;

Key key_named_by(int symbol) {
  constexpr std::pair<int, Key> names[] = {
      {FL_Enter, Key::enter},         {FL_KP_Enter, Key::enter}, {FL_Tab, Key::tab},
      {FL_BackSpace, Key::backspace}, {FL_Delete, Key::del},     {FL_Escape, Key::escape},
      {FL_Home, Key::home},           {FL_End, Key::end},        {FL_Page_Up, Key::page_up},
      {FL_Page_Down, Key::page_down}, {FL_Up, Key::up},          {FL_Down, Key::down},
      {FL_Left, Key::left},           {FL_Right, Key::right}};
  for (const auto& [known, key] : names) {
    if (known == symbol) return key;
  }
  return Fl::event_length() > 0 ? Key::character : Key::other;
}

}  // namespace

View::View() : Fl_Group(0, 0, 1, 1) {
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
  const auto* pane = static_cast<const PaneView*>(parent());
  const Point corner = pane ? pane->contents_origin() + origin : origin;
  const Point offset = value_offset();
  const Size value = value_size();
  resize(corner.x, corner.y, offset.x + value.width, offset.y + value.height);
  place_value(value_rect());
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

Element ItemView::element(Role role, const Fl_Widget& part) const {
  auto described = View::element(role, part);
  described.label = shown_label();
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
