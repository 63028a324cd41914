/*
 * Tests act on one X window by two separate routes. State is read from an outline that the program
 * keeps as a property on the window, while clicks and keys go in through the desktop as real
 * input. Since the program handles that input in its own time, settle leaves a probe property and
 * waits for it to go, and ready adds the wait for an idle frame and an active item. The methods
 * that press, fill or choose build on ready or focus, and a wait that fails ends in await, which
 * throws.
 */
#include "tests/support/display/window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>
#include <sstream>
#include <stdexcept>

#include "tests/support/display/desktop.h"

namespace test {
namespace {

Atom atom(const Desktop& desktop, const char* name) {
  return XInternAtom(desktop.connection(), name, False);
}

// The entries that the arrow keys stop at, on one level of a menu.
std::vector<std::string> active_entries(const std::vector<Element>& menu,
                                        const std::string& owner) {
  std::vector<std::string> labels;
  for (const auto& entry : menu) {
    // The labels keep the outline's order, and walk_menu counts its key presses by them, so an
    // inactive entry must not get in here.
    if (entry.owner == owner && entry.active) labels.push_back(entry.label);
  }
  return labels;
}

}  // namespace

bool Window::is_shown() const {
  XWindowAttributes attributes{};
  // IsViewable also needs every ancestor to be mapped, so a frame inside an unmapped window
  // manager's frame counts as hidden.
  return XGetWindowAttributes(desktop_->connection(), id_, &attributes) &&
         attributes.map_state == IsViewable;
}

std::optional<std::string> Window::read_property(const char* name) const {
  Atom type = None;
  int format = 0;
  unsigned long length = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(desktop_->connection(), id_, atom(*desktop_, name), 0, INT_MAX / 4, False,
                     XA_STRING, &type, &format, &length, &left, &data);
  // Xlib returns a buffer even for a property of length zero, which lets settle tell its empty
  // probe from a deleted one. A failed request leaves the null that data began with.
  if (!data) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(data), length);
  XFree(data);
  return text;
}

const Window& Window::settle() const {
  constexpr int bits_per_item = 8;
  // The probe carries no data, as only its presence counts. The wait ends when the program has
  // deleted it, or when the window is no longer shown and nothing may answer.
  XChangeProperty(desktop_->connection(), id_, atom(*desktop_, toolkit::outline_probe), XA_STRING,
                  bits_per_item, PropModeReplace, nullptr, 0);
  await("the program to catch up",
        [this] { return !read_property(toolkit::outline_probe) || !is_shown(); });
  return *this;
}

toolkit::Outline Window::outline() const {
  // A missing property becomes empty text, and text that cannot be decoded becomes an empty
  // outline, so callers find no elements and need not handle an error.
  return toolkit::decode_outline(read_property(toolkit::outline_property).value_or(""))
      .value_or(toolkit::Outline());
}

std::vector<Element> Window::all(Role role) const {
  auto found = outline();
  std::erase_if(found, [role](const Element& element) { return element.role != role; });
  return found;
}

std::vector<std::string> Window::labels(Role role) const {
  std::vector<std::string> found;
  for (const auto& element : all(role)) found.push_back(element.label);
  return found;
}

std::optional<Element> Window::find(Role role, const std::string& label, int nth) const {
  for (const auto& element : all(role)) {
    // The count drops only on a matching label: with nth 1 the first match compares 1 with 0 and
    // leaves 0, and the second match is returned.
    if (element.label == label && nth-- == 0) return element;
  }
  return std::nullopt;
}

Element Window::get(Role role, const std::string& label, int nth) const {
  std::optional<Element> found;
  await("\"" + label + "\"", [&] { return (found = find(role, label, nth)).has_value(); });
  return *found;
}

Element Window::frame() const {
  const auto elements = outline();
  return elements.empty() ? Element() : elements.front();
}

// The leading zero lets an empty value read as 0, where stoi alone would throw; "3" becomes "03"
// and still gives 3.
int Window::bells() const { return std::stoi("0" + frame().value); }

std::string Window::value_of(Role role) const {
  const auto found = all(role);
  return found.empty() ? "" : found.front().value;
}

std::string Window::field(const std::string& label, int nth) const {
  return get(Role::text_field, label, nth).value;
}

std::string Window::messages() const {
  std::string text;
  for (const auto& label : labels(Role::message)) text += (text.empty() ? "" : "\n") + label;
  return text;
}

std::vector<std::string> Window::rows() const {
  std::vector<std::string> found;
  std::istringstream lines(value_of(Role::list));
  for (std::string line; std::getline(lines, line);) found.push_back(line);
  return found;
}

std::vector<std::string> Window::chosen(const std::string& label, int nth) const {
  if (const auto stack = find(Role::stack, label, nth)) return {stack->value};
  std::vector<std::string> found;
  for (const auto& option : all(Role::option)) {
    if (option.owner == label && option.selected) found.push_back(option.label);
  }
  return found;
}

toolkit::Rect Window::rect() const {
  XWindowAttributes attributes{};
  XGetWindowAttributes(desktop_->connection(), id_, &attributes);
  // Under a window manager the frame's parent is not the root.
  int x = 0;
  int y = 0;
  ::Window child = None;
  XTranslateCoordinates(desktop_->connection(), id_, attributes.root, 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

std::vector<int> Window::inked_columns(const Element& element) const {
  constexpr int edge = 3;
  const auto at = [&](int x, int y) { return desktop_->pixel(on_screen({x, y})); };
  const auto& box = element.rect;
  // The pixel just inside the top left corner sets the background, so nothing may be drawn there.
  // If box.x is 10 and right() is 30, columns 13 to 26 are compared, in the window's coordinates.
  const auto background = at(box.x + edge, box.y + edge);
  std::vector<int> columns;
  for (int x = box.x + edge; x < box.right() - edge; ++x) {
    for (int y = box.y + edge; y < box.bottom() - edge; ++y) {
      if (at(x, y) == background) continue;
      columns.push_back(x);
      break;
    }
  }
  return columns;
}

Element Window::ready(Role role, const std::string& label, int nth) const {
  std::optional<Element> found;
  // Without this, an outline from before the last input could pass for ready. The polls below each
  // count afresh, because find takes its own copy of nth.
  settle();
  await("\"" + label + "\" to take input",
        [&] { return !is_busy() && (found = find(role, label, nth)) && found->active; });
  return *found;
}

void Window::click(const Element& element, int button, int times) const {
  raise();
  desktop_->click(on_screen(element.rect.centre()), button, times);
}

void Window::press(const std::string& button, int nth) const {
  click(ready(Role::button, button, nth));
}

bool Window::has_keyboard() const {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(desktop_->connection(), &focus, &revert);
  return focus == id_;
}

void Window::focus(Role role, const std::string& label, int nth) const {
  settle();
  await("the frame to take input", [this] { return !is_busy(); });
  click(get(role, label, nth));
  settle();
  // Both conditions matter: without the X focus the keys go to another window, and without the
  // element's own mark they may go to another element of this one.
  await("the keyboard", [&] { return has_keyboard() && get(role, label, nth).focused; });
}

void Window::fill(const std::string& field, const std::string& text, int nth) const {
  // focus would click an inactive field as well, so this wait is what insists on an active one.
  ready(Role::text_field, field, nth);
  focus(Role::text_field, field, nth);
  desktop_->key("ctrl+a");
  desktop_->key("BackSpace");
  // Nothing waits for the typed text to arrive, so settle before reading the field back.
  if (!text.empty()) desktop_->type(text);
}

void Window::write(const std::string& text) const {
  focus(Role::text_view);
  desktop_->key("ctrl+End");
  desktop_->type(text);
}

void Window::choose(const std::string& label, const std::string& entry, int nth) const {
  if (settle().find(Role::stack, label, nth)) {
    walk_menu(ready(Role::stack, label, nth), {entry});
    return;
  }
  // ready counts options by label alone, so nth within one owner is turned into a place among all
  // options of that name. If "Yes" belongs first to "A" and then to "B", choosing it for "B"
  // passes one namesake and asks for number 1. An entry that is absent gives a number past the
  // last, and the wait fails.
  int namesakes = 0;
  for (const auto& option : all(Role::option)) {
    if (option.label != entry) continue;
    if (option.owner == label && nth-- == 0) break;
    ++namesakes;
  }
  click(ready(Role::option, entry, namesakes));
}

void Window::pick(const std::string& button, const std::vector<std::string>& path, int nth) const {
  walk_menu(ready(Role::menu_button, button, nth), path);
}

std::vector<Element> Window::menu_of(Role opener, const std::string& label, int nth) const {
  const auto entries = open_menu(ready(opener, label, nth));
  desktop_->key("Escape");
  settle();
  return entries;
}

std::vector<Element> Window::open_menu(const Element& opener) const {
  click(opener);
  std::vector<Element> entries;
  await("a menu", [&] { return !(entries = all(Role::menu_entry)).empty(); });
  settle();
  return entries;
}

// The opened menu lists its submenus' entries too, each with the path to it as owner. For the path
// "File", "Save" the first step looks among entries with an empty owner, and the second among
// those owned by "File" and a line break.
void Window::walk_menu(const Element& opener, const std::vector<std::string>& path) const {
  const auto menu = open_menu(opener);
  std::string owner;
  for (const auto& label : path) {
    const auto labels = active_entries(menu, owner);
    const auto wanted = std::ranges::find(labels, label);
    if (wanted == labels.end()) {
      throw std::runtime_error("no active menu entry \"" + label + "\"\n" + desktop_->describe());
    }
    // A submenu opens only between batches of events: an early key would enter the one before it.
    if (!owner.empty()) settle();
    desktop_->key(owner.empty() ? "Down" : "Right");
    // The key above lands on the level's first active entry, and each one skipped costs another
    // Down. With "Open", "Save" and "Quit" active at the top level, "Save" takes two in all.
    for (auto skipped = labels.begin(); skipped != wanted; ++skipped) desktop_->key("Down");
    owner += label + '\n';
  }
  desktop_->key("Return");
}

void Window::click_row(const std::string& text, int times) const {
  click(ready(Role::row, text, 0), 1, times);
}

void Window::raise() const {
  XRaiseWindow(desktop_->connection(), id_);
  // XRaiseWindow only queues a request; the sync returns after the server has processed it, so it
  // comes before the input that follows.
  XSync(desktop_->connection(), False);
}

void Window::resize(toolkit::Size size) const {
  XResizeWindow(desktop_->connection(), id_, size.width, size.height);
  // The size is taken from the program's outline and not from the server, so the wait also covers
  // the program's own response. A size that it or a window manager alters never matches, and this
  // throws.
  await("the new size", [&] { return frame().rect.size() == size; });
}

void Window::close() const {
  constexpr int bits_per_item = 32;
  XEvent event{.xclient = {.type = ClientMessage,
                           .window = id_,
                           .message_type = atom(*desktop_, "WM_PROTOCOLS"),
                           .format = bits_per_item}};
  // This asks the program to close the window and does not destroy it. The call returns without
  // waiting for the answer, so the window may still be shown.
  event.xclient.data.l[0] = static_cast<long>(atom(*desktop_, "WM_DELETE_WINDOW"));
  XSendEvent(desktop_->connection(), id_, False, NoEventMask, &event);
  XSync(desktop_->connection(), False);
}

void Window::await(const std::string& what, const std::function<bool()>& condition) const {
  if (eventually(condition)) return;
  throw std::runtime_error("waited in vain for " + what + "\n" + desktop_->describe());
}

}  // namespace test
