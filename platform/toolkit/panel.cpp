/*
 * Turns calls on panes, panels and items into changes of the widgets that draw them. A pane owns
 * its view, and the frame's window lays it out: a change of height, filling or visibility asks
 * that window to arrange itself, while a new width is merely noted. An item's origin is kept in
 * the panel's own coordinates, and contents_origin() shifts it by what is scrolled away. So
 * scrolling measures the items again, and the origins callers see stay the same.
 */
#include "platform/toolkit/panel.h"

#include <FL/fl_draw.H>

#include "platform/toolkit/buttons.h"
#include "platform/toolkit/native/frame_window.h"

namespace toolkit {
namespace {

using namespace native;

class PanelView : public PaneView {
 public:
  explicit PanelView(const PanelOptions& options) : border_(options.border) {
    help_key = options.help_key;
    fills = options.fills;
    gives_way = options.scrolls;
    if (!options.shown) hide();
    add(scrollbar_);
    style_scrollbar(scrollbar_);
    scrollbar_.linesize(Item::height);
    scrollbar_.hide();
    // The bar has stored its new value by the time it calls back, so a change of 0 is enough to
    // bring the items along.
    scrollbar_.callback(
        [](Fl_Widget* moved) { static_cast<PanelView*>(moved->parent())->scroll_by(0); });
  }

  Point contents_origin() const override { return {x(), y() - scrollbar_.value()}; }

  void attach(XId) override {
    if (gives_way) scroll_by(0);
  }

  // Grows the widget's rectangle by item_gap above and below, then scrolls by what sticks out. In
  // a pane at y 0 and 100 high, a widget from 120 to 146 becomes 110 to 156, which scrolls the
  // panel by 56.
  void reveal(const Fl_Widget& widget) override {
    if (!scrollbar_.visible()) return;
    const Rect rect = inset(rect_of(widget), 0, -Panel::item_gap);
    scroll_by(std::min(rect.y - y(), 0) + std::max(rect.bottom() - y() - h(), 0));
  }

  void describe(Outline& outline) const override {
    for (const ItemView* item : children_of<ItemView>(*this)) {
      if (item->visible()) item->describe(outline);
    }
  }

  Size contents_size() const {
    Size size;
    for (const ItemView* item : children_of<ItemView>(*this)) {
      if (!item->visible()) continue;
      size.width = std::max(size.width, item->origin.x + item->w() + Panel::item_gap);
      size.height = std::max(size.height, item->origin.y + item->h() + Panel::item_gap);
    }
    return {size.width + (gives_way ? scrollbar_size : 0), size.height};
  }

  Weak<Button> default_button;

 private:
  // Keeps the value between 0 and the height that does not fit: with 300 wanted and 200 given,
  // moving by 30 from 90 stops at 100. A change of 0 just applies these limits and the layout
  // again.
  void scroll_by(int change) {
    const int hidden = std::max(wanted.height - h(), 0);
    scrollbar_.value(std::clamp(scrollbar_.value() + change, 0, hidden), h(), 0, wanted.height);
    place(scrollbar_, {x() + w() - scrollbar_size, y(), scrollbar_size, h() - 1});
    hidden > 0 ? scrollbar_.show() : scrollbar_.hide();
    for (ItemView* item : children_of<ItemView>(*this)) item->measure();
  }

  // contains() is false when no widget has the keyboard or when the one that has it is in another
  // window; the default button is then left alone.
  int handle(int event) override {
    // The library offers a key as a shortcut when the widget with the keyboard has left it.
    if (event == FL_SHORTCUT && is_return_key() && default_button && default_button->is_active() &&
        window()->contains(Fl::focus())) {
      default_button->press();
      return 1;
    }
    return PaneView::handle(event);
  }

  void draw() override {
    fl_push_clip(x(), y(), w(), h());
    // When just a child is damaged, the background must stay: draw_children() then repaints that
    // child alone, and filling would wipe out its neighbours.
    if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
      fill(rect_of(*this), color::window);
      if (border_ && !fills) fill({x(), y() + h() - 1, w(), 1}, color::line);
    }
    draw_children();
    fl_pop_clip();
  }

  const bool border_;
  Fl_Scrollbar scrollbar_{0, 0, 1, 1};
};

void rearrange(const PaneView& view) {
  if (FrameWindow* window = frame_window_of(view)) window->arrange();
}

}  // namespace

Pane::Pane(Frame& frame, Owned<PaneView> view) : view_(std::move(view)) {
  frame.window().add_pane(*view_);
}

Pane::~Pane() = default;

Rect Pane::rect() const { return {0, 0, view_->w(), view_->h()}; }

int Pane::top() const { return view_->y(); }

Size Pane::wanted_size() const { return view_->wanted; }

void Pane::set_width(int width) { view_->wanted.width = width; }

void Pane::set_height(int height) {
  view_->wanted.height = height;
  rearrange(*view_);
}

void Pane::set_fills(bool fills) {
  view_->fills = fills;
  rearrange(*view_);
}

void Pane::set_shown(bool shown) {
  shown ? view_->show() : view_->hide();
  rearrange(*view_);
}

bool Pane::is_shown() const { return view_->visible() != 0; }

void Pane::set_help_key(const std::string& key) { view_->help_key = key; }

Panel::Panel(Frame& frame, const PanelOptions& options)
    : Pane(frame, make_view<PanelView>(options)) {}

void Panel::fit() {
  // Width goes first: set_height() is the call that rearranges the frame, and by then both sizes
  // must be in place.
  fit_width();
  fit_height();
}

void Panel::fit_width() { set_width(view_as<PanelView>(*this).contents_size().width); }

void Panel::fit_height() { set_height(view_as<PanelView>(*this).contents_size().height); }

int Panel::row_y(int row) { return item_gap + row * (Item::height + item_gap); }

void Panel::set_default_button(Button& button) {
  auto& current = view_as<PanelView>(*this).default_button;
  // The old button loses its accent before the new one gets it, so naming the same button twice
  // leaves it accented.
  if (current) current->set_accented(false);
  current = &button;
  button.set_accented(true);
}

std::vector<Item*> Panel::items() const {
  std::vector<Item*> found;
  for (const ItemView* item_view : children_of<ItemView>(view())) found.push_back(item_view->item);
  return found;
}

Item::Item(Panel& panel, Owned<ItemView> view) : view_(std::move(view)) {
  view_->item = this;
  panel.view().add(*view_);
  view_->measure();
}

Item::~Item() {
  // Asked for here because the view is still in its parent; it is destroyed after this body has
  // run.
  if (view_->parent()) view_->parent()->redraw();
}

Rect Item::rect() const { return {view_->origin.x, view_->origin.y, view_->w(), view_->h()}; }

void Item::move_to(Point origin) {
  if (origin == view_->origin) return;
  view_->origin = origin;
  view_->measure();
}

Point Item::value_position() const {
  // Both rectangles are where the widgets lie now, so their difference is free of any scrolling.
  return view_->origin + (view_->value_rect().origin() - rect_of(*view_).origin());
}

void Item::set_shown(bool shown) { shown ? view_->show() : view_->hide(); }

bool Item::is_shown() const { return view_->visible() != 0; }

void Item::set_active(bool active) { active ? view_->activate() : view_->deactivate(); }

bool Item::is_active() const { return view_->active() != 0; }

std::string Item::label() const { return view_->caption; }

void Item::set_label(const std::string& label) {
  view_->caption = label;
  view_->measure();
}

std::string Item::help_key() const { return view_->help_key; }

void Item::set_help_key(const std::string& key) { view_->help_key = key; }

void Item::focus() {
  FrameWindow* window = frame_window_of(*view_);
  if (window && view_->keyboard_widget()) window->give_keyboard_to(*view_->keyboard_widget());
}

}  // namespace toolkit
