/*
 * Takes widgets out of the tree at once but deletes them later, so a handler can destroy the
 * object whose widget is still on the call stack. Children that belong to the program are removed
 * first, and retire() then queues the widget until delete_retired_widgets().
 */
#include "platform/toolkit/native/handlers.h"

#include <memory>
#include <vector>

#include "platform/toolkit/native/frame_window.h"
#include "platform/toolkit/native/views.h"

namespace toolkit::native {
namespace {

std::vector<std::unique_ptr<Fl_Widget>>& retired_widgets() {
  static std::vector<std::unique_ptr<Fl_Widget>> widgets;
  return widgets;
}

// A group deletes its children, but these belong to objects of the program.
template <class View>
void disown(const std::vector<View*>& views) {
  for (View* view : views) view->parent()->remove(view);
}

}  // namespace

void retire(Fl_Widget* widget) {
  widget->hide();
  if (widget->parent()) widget->parent()->remove(widget);
  retired_widgets().emplace_back(widget);
}

void delete_retired_widgets() { retired_widgets().clear(); }

void Retire::operator()(FrameWindow* window) const {
  // Hides the window while the panes are still its children, since hide() walks them to detach
  // them.
  window->forget_frame();
  disown(window->panes());
  retire(window);
}

void Retire::operator()(PaneView* view) const {
  // Read before retire() cuts the parent link; null if the window has already let go of the pane.
  FrameWindow* window = frame_window_of(*view);
  view->attach(no_window);
  disown(children_of<ItemView>(*view));
  retire(view);
  if (window) window->arrange();
}

void Retire::operator()(ItemView* view) const { retire(view); }

}  // namespace toolkit::native
