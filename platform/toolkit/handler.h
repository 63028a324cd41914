// What every object of the toolkit has in common: its handlers and its hidden other half.
#pragma once

#include <functional>
#include <memory>

namespace toolkit {

/// Handlers answer the user: setting a value by program calls none. A handler may destroy any
/// object, its own included.
using Action = std::function<void()>;

enum class Key {
  character,  ///< Anything that types a character and has no name below.
  enter,
  tab,
  backspace,
  del,
  escape,
  home,
  end,
  page_up,
  page_down,
  up,
  down,
  left,
  right,
  other,
};

struct KeyEvent {
  Key key = Key::other;
  char character = '\0';  ///< The ASCII code typed: 3 for Control-C, '\r' for Return, else 0.
  bool pressed = true;    ///< False for a release, which only canvases report.
  bool shift = false;
  bool control = false;
};

/// Sees a key before its object does, and swallows it by returning true.
using KeyFilter = std::function<bool(const KeyEvent&)>;

namespace native {

class FrameWindow;
class ItemView;
class PaneView;

/// Takes a widget off the screen at once, and deletes it when no handler can still be inside it.
struct Retire {
  void operator()(FrameWindow* window) const;
  void operator()(ItemView* view) const;
  void operator()(PaneView* view) const;
};

template <class Widget>
using Owned = std::unique_ptr<Widget, Retire>;

}  // namespace native
}  // namespace toolkit
