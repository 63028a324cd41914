/*
 * Runs the FLTK window behind a frame: it stacks panes above the footer, filters events before
 * widgets see them, and steers the keyboard focus. A change of size or a new pane leads to
 * arrange(), which takes its heights from pane_heights(). show() and hide() bracket the life of
 * the X window, so whatever needs its id happens after the one and before the other. Where no
 * window manager runs, the window also takes the keyboard and draws its own edge.
 */
#include "platform/toolkit/native/frame_window.h"

#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "platform/toolkit/encoding.h"
#include "platform/toolkit/native/popup_menu.h"
#include "platform/toolkit/native/session.h"
#include "platform/toolkit/native/spot_help.h"

namespace toolkit::native {
namespace {

constexpr int help_function_key = FL_F + 1;

bool is_input(int event) {
  constexpr int inputs[] = {FL_PUSH, FL_MOUSEWHEEL, FL_KEYBOARD, FL_KEYUP, FL_ENTER, FL_MOVE};
  return std::ranges::count(inputs, event) > 0;
}

// The help key of the widget's item or, failing that, of its pane.
std::string help_key_of(const Fl_Widget* widget) {
  for (; widget; widget = widget->parent()) {
    const auto* view = dynamic_cast<const View*>(widget);
    if (view && !view->help_key.empty()) return view->help_key;
  }
  return {};
}

const View* view_under_pointer(const Fl_Group& group) {
  for (const View* view : children_of<View>(group)) {
    if (!view->visible() || !Fl::event_inside(view)) continue;
    const View* inner = view_under_pointer(*view);
    return inner ? inner : view;
  }
  return nullptr;
}

// Offsets from the right or the bottom are turned into a position.
Rect parse_geometry(const std::string& geometry, Rect rect, bool& has_position) {
  unsigned width = rect.width;
  unsigned height = rect.height;
  // Parts missing from the string leave their variables as they were, so the caller's rectangle
  // supplies the defaults. With "-10-20", a 300 by 200 window on a 1000 by 800 screen ends at x =
  // -10 + 1000 - 300 = 690 and y = -20 + 800 - 200 = 580.
  const int given = XParseGeometry(geometry.c_str(), &rect.x, &rect.y, &width, &height);
  rect.width = static_cast<int>(width);
  rect.height = static_cast<int>(height);
  if (given & XNegative) rect.x += screen_size().width - rect.width;
  if (given & YNegative) rect.y += screen_size().height - rect.height;
  has_position = (given & (XValue | YValue)) != 0;
  return rect;
}

}  // namespace

FrameWindow::FrameWindow(Frame& frame, Frame* owner, const FrameOptions& options)
    : Fl_Double_Window(options.size.width, options.size.height),
      footer(owner != nullptr),
      frame_(&frame),
      owner_(owner),
      is_popup_(owner != nullptr),
      resizable_(options.resizable) {
  end();
  add(footer);
  footer.pinned = options.pinned;
  if (!options.footer && !is_popup_) footer.hide();
  if (is_popup_) set_non_modal();
  // The library fixes the size of a window in which nothing is resizable.
  if (resizable_) resizable(this);
  color(color::window);
  callback([](Fl_Widget* window) {
    if (Frame* closed = static_cast<FrameWindow*>(window)->frame_) closed->close();
  });

  // Somewhere sensible, unless a window manager knows better.
  const Size screen = screen_size();
  // The requested size covers the panes alone, so the footer's height comes on top of it. On a
  // 1000-wide screen a 400-wide window lands at x = 600 / 4 = 150; one wider than the screen lands
  // at 0.
  resize(std::max(screen.width - w(), 0) / 4, std::max(screen.height - h(), 0) / 4, w(),
         h() + footer_height());
  force_position(false);
}

FrameWindow::~FrameWindow() = default;

void FrameWindow::forget_frame() {
  frame_ = nullptr;
  spot_help_.reset();
  hide();
}

void FrameWindow::become_notice() {
  set_modal();
  footer.pinned = true;
  footer.hide();
}

void FrameWindow::add_pane(PaneView& pane) {
  insert(pane, &footer);
  arrange();
}

// Panes that fill share what the others leave, after one that gives way has made up for any lack.
std::vector<int> FrameWindow::pane_heights() const {
  constexpr int least_height = 3 * Item::height;
  const auto all = panes();
  int lack = std::max(contents_size().height - h(), 0);
  int spare = h() - footer_height();
  int fillers = 0;
  std::vector<int> heights;
  for (const PaneView* pane : all) {
    // A hidden pane still gets an entry, because arrange() steps through the heights and panes()
    // together.
    int& height = heights.emplace_back(pane->wanted.height);
    if (!pane->visible()) continue;
    // Exchanging `lack` for 0 makes the first visible pane that gives way absorb the whole
    // shortage. If the contents want 524 and the window has 424, a pane wanting 300 drops to 200,
    // unless three item heights are more; one that wants less than that minimum is not shrunk.
    if (pane->gives_way)
      height = std::max(height - std::exchange(lack, 0), std::min(height, least_height));
    fillers += pane->fills;
    if (!pane->fills) spare -= height;
  }
  for (std::size_t index = 0; index < all.size(); ++index) {
    // Both limits matter at the edges: with only hidden panes that fill, the division would be by
    // zero, and in a window too small the share would be negative.
    if (all[index]->fills) heights[index] = std::max(spare / std::max(fillers, 1), 1);
  }
  return heights;
}

void FrameWindow::arrange() {
  const auto heights = pane_heights();
  auto height = heights.begin();
  int top = 0;
  for (PaneView* pane : panes()) {
    place(*pane, {0, top, w(), *height++});
    pane->attach(shown() ? fl_xid(this) : no_window);
    if (pane->visible()) top += pane->h();
  }
  place(footer, {0, h() - Footer::height, w(), Footer::height});
  // FLTK scales children from remembered sizes when a group is resized; this makes the layout just
  // computed the remembered one.
  init_sizes();
  redraw();
}

Size FrameWindow::wanted_size() const {
  constexpr int room_for_title_bar = 40;
  const Size contents = contents_size();
  return {contents.width, std::min(contents.height, screen_size().height - room_for_title_bar)};
}

Size FrameWindow::contents_size() const {
  Size wanted{0, footer_height()};
  for (const PaneView* pane : panes()) {
    if (!pane->visible()) continue;
    wanted.width = std::max(wanted.width, pane->wanted.width);
    wanted.height += pane->wanted.height;
  }
  return wanted;
}

void FrameWindow::draw() {
  Fl_Double_Window::draw();
  // A pane that overflows a small frame must not be drawn over the footer.
  draw_child(footer);
  if (outlined_) fl_rect(0, 0, w(), h(), color::quiet_text);
}

void FrameWindow::show() {
  if (shown()) {
    Fl_Double_Window::show();
    if (!has_window_manager()) take_keyboard();
    return;
  }
  // The session's window options are taken out as they are read, so they go to the first frame
  // shown that is not a popup, and to no later one.
  const auto options =
      is_popup_ ? std::nullopt : std::exchange(session().window_options, std::nullopt);
  if (options) apply(*options);
  // The library makes a popup transient for the window it thinks of first.
  if (owner_ && owner_->is_shown()) Fl::first_window(&owner_->window());
  // Comes after apply(), which may have changed the size that a fixed window is to be held to.
  apply_size_limits({w(), h()});
  outlined_ = !has_window_manager();
  Fl_Double_Window::show();
  if (options && options->iconic) iconize();
  if (options) apply_icon_options(*options);
  if (busy_) cursor(FL_CURSOR_WAIT);
  // Only now is there an X window id for arrange() to attach the panes to; while the window is
  // down it passes `no_window`.
  arrange();
}

void FrameWindow::hide() {
  if (!shown()) return;
  // The panes must let go while the X window exists, since destroying it would take the X windows
  // nested in it along.
  for (PaneView* pane : panes()) pane->attach(no_window);
  ::Window focus = None;
  int revert = 0;
  // Asked before the window goes, as its id is needed for the comparison. The answer decides
  // whether the keyboard is handed back to the owner.
  XGetInputFocus(fl_display, &focus, &revert);
  const bool had_keyboard = focus == fl_xid(this);
  has_appeared_ = false;
  published_outline_.clear();
  Fl_Double_Window::hide();
  // It comes back where it was.
  force_position(true);
  if (had_keyboard && owner_ && !has_window_manager()) owner_->window().take_keyboard();
}

void FrameWindow::note_exposure() {
  if (std::exchange(has_appeared_, true)) return;
  if (!has_window_manager() && (modal() || !Fl::modal())) take_keyboard();
  if (frame_) call(frame_->on_appear);
}

void FrameWindow::take_keyboard() {
  if (shown()) XSetInputFocus(fl_display, fl_xid(this), RevertToPointerRoot, CurrentTime);
}

void FrameWindow::give_keyboard_to(Fl_Widget& widget) {
  // The library takes a widget's word that its window has the keyboard, so others must wait.
  const bool in_front = Fl::focus() && Fl::focus()->window() == this;
  wanted_focus_.reset();
  if (in_front) {
    widget.take_focus();
  } else {
    // The tracker turns null if the widget is deleted first, so direct_focus() never follows a
    // dangling pointer.
    wanted_focus_.emplace(&widget);
  }
}

Fl_Widget* FrameWindow::first_text_field() const {
  for (const PaneView* pane : panes()) {
    for (ItemView* item : children_of<ItemView>(*pane)) {
      if (pane->visible() && item->takesevents() && item->wants_first_focus()) {
        return item->keyboard_widget();
      }
    }
  }
  return nullptr;
}

// Answers FL_FOCUS by sending the keyboard to the widget that give_keyboard_to() noted or, the
// first time only, to the first text field. The request is used up even if the widget turns out to
// be hidden; a false result leaves the choice to FLTK.
bool FrameWindow::direct_focus() {
  Fl_Widget* wanted = wanted_focus_ ? wanted_focus_->widget() : nullptr;
  if (!std::exchange(has_had_focus_, true) && !wanted) wanted = first_text_field();
  wanted_focus_.reset();
  return wanted && wanted->visible_r() && wanted->take_focus();
}

void FrameWindow::resize(int x, int y, int width, int height) {
  const bool resized = width != w() || height != h();
  Fl_Double_Window::resize(x, y, width, height);
  if (!resized) return;
  arrange();
  if (frame_) call(frame_->on_resize);
}

void FrameWindow::set_size(Size size) {
  size = {std::max(size.width, 1), std::max(size.height, 1)};
  // A fixed window's limits equal its size, so they have to move before the size does.
  apply_size_limits(size);
  resize(x(), y(), size.width, size.height);
}

void FrameWindow::set_minimum_size(Size size) {
  minimum_size_ = size;
  apply_size_limits({w(), h()});
}

void FrameWindow::apply_size_limits(Size size) {
  if (resizable_) {
    size_range(minimum_size_.width, minimum_size_.height);
  } else {
    size_range(size.width, size.height, size.width, size.height);
  }
}

void FrameWindow::move_to(Point origin) {
  position(origin.x, origin.y);
  force_position(true);
}

void FrameWindow::apply(const WindowOptions& options) {
  bool has_position = false;
  const Rect rect = parse_geometry(options.geometry, rect_of(*this), has_position);
  set_size(options.size.value_or(rect.size()));
  if (has_position || options.position) move_to(options.position.value_or(rect.origin()));
  if (!options.icon_label.empty())
    iconlabel(icon_label_.assign(to_display(options.icon_label)).c_str());
  if (options.icon_image.empty()) return;
  const auto image = Bitmap::load(options.icon_image);
  if (image.empty()) report_error("Cannot read the icon " + options.icon_image);
  set_icon(image, {});
}

void FrameWindow::apply_icon_options(const WindowOptions& options) {
  if (!options.icon_position) return;
  const std::unique_ptr<XWMHints, decltype(&XFree)> hints(XGetWMHints(fl_display, fl_xid(this)),
                                                          XFree);
  if (!hints) return;
  // The flag is added to the hints read back from the window, which keeps the ones already set
  // there.
  hints->flags |= IconPositionHint;
  hints->icon_x = options.icon_position->x;
  hints->icon_y = options.icon_position->y;
  XSetWMHints(fl_display, fl_xid(this), hints.get());
}

void FrameWindow::set_icon(const Bitmap& image, const Bitmap& mask) {
  constexpr int channels = 4;
  constexpr uchar opaque = 255;
  if (image.empty()) return;
  const auto covered = mask.empty() ? image.silhouette() : mask;
  const auto [width, height] = image.size();
  std::vector<uchar> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uchar red = 0, green = 0, blue = 0;
      Fl::get_color(image.has_ink(x, y) ? color::accent : color::field, red, green, blue);
      pixels.insert(pixels.end(), {red, green, blue, covered.has_ink(x, y) ? opaque : uchar()});
    }
  }
  const Fl_RGB_Image picture(pixels.data(), width, height, channels);
  icon(&picture);
}

void FrameWindow::set_busy(bool busy) {
  busy_ = busy;
  if (!shown()) return;
  cursor(busy ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  if (busy) toolkit::flush();
}

void FrameWindow::bell() {
  ++bells_;
  XBell(fl_display, 0);
}

void FrameWindow::press_button(const Action& handler) {
  // Cleared before the handler so that keep_up(), called from within it, counts for this press.
  // Should the handler destroy the frame, the window is only retired, so the members read
  // afterwards still exist.
  keep_up_ = false;
  call(handler);
  if (is_popup_ && !footer.pinned && !keep_up_) hide();
}

// The order of the checks matters. While another window is modal, presses stop here and the rest
// goes on to FLTK. A busy window then swallows all input listed in is_input(), Escape and the help
// keys included, but still lets events such as exposures through. Only after that are the keys for
// closing a popup and for help looked at.
bool FrameWindow::intercepts(int event) {
  if (Fl::modal() && Fl::modal() != this) {
    if (event == FL_PUSH && !has_window_manager()) Fl::modal()->show();
    return event == FL_PUSH;
  }
  if (event == FL_PUSH && !has_window_manager()) take_keyboard();
  if (busy_) return is_input(event);
  if (event != FL_KEYBOARD || !frame_) return false;
  if (is_popup_ && Fl::event_key() == FL_Escape) {
    frame_->close();
    return true;
  }
  if (modal() || (Fl::event_key() != help_function_key && Fl::event_key() != FL_Help)) return false;
  if (!spot_help_) spot_help_ = std::make_unique<SpotHelp>(*frame_);
  spot_help_->show(help_key_at_hand());
  return true;
}

// What the pointer rests on or else, for those who work by keyboard, what has the keyboard.
std::string FrameWindow::help_key_at_hand() const {
  const auto key = help_key_of(view_under_pointer(*this));
  return key.empty() && contains(Fl::focus()) ? help_key_of(Fl::focus()) : key;
}

int FrameWindow::handle(int event) {
  if (event == FL_FOCUS && direct_focus()) return 1;
  return Fl_Double_Window::handle(event);
}

void FrameWindow::publish_outline() {
  if (!has_appeared_) return;
  Outline outline{{.role = modal() ? Role::notice : Role::frame,
                   .label = to_display(title),
                   .value = std::to_string(bells_),
                   .rect = {0, 0, w(), h()},
                   .active = !busy_,
                   .focused = contains(Fl::focus()) != 0}};
  for (const View* view : children_of<View>(*this)) {
    if (view->visible()) view->describe(outline);
  }
  describe_open_menu(*this, outline);
  auto text = encode(outline);
  // An unchanged outline ends here, which spares both the flush and the X request.
  if (text == published_outline_) return;
  published_outline_ = std::move(text);
  // What the outline tells must be on the screen first.
  Fl::flush();
  constexpr int bits_per_item = 8;
  XChangeProperty(fl_display, fl_xid(this), XInternAtom(fl_display, outline_property, False),
                  XA_STRING, bits_per_item, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(published_outline_.data()),
                  static_cast<int>(published_outline_.size()));
}

void FrameWindow::answer_probe() {
  if (!std::exchange(probed_, false)) return;
  XDeleteProperty(fl_display, fl_xid(this), XInternAtom(fl_display, outline_probe, False));
}

}  // namespace toolkit::native
