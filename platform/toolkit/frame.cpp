/*
 * Forwards nearly everything to a native FrameWindow, which holds the title, footer texts and
 * pushpin; the Frame itself adds the list of popups, the quit flag and the closing sequence. A
 * popup registers with its owner by weak reference, so the owner does not keep it alive. Fitting
 * that changes the height ends by pulling the frame back onto the screen.
 */
#include "platform/toolkit/frame.h"

#include "platform/toolkit/encoding.h"
#include "platform/toolkit/native/frame_window.h"

namespace toolkit {

Frame::Frame(const FrameOptions& options) : Frame(nullptr, options) {}

Frame::Frame(Frame& owner, const FrameOptions& options) : Frame(&owner, options) {
  // Entries of destroyed popups are dropped first, so the list does not grow with each popup made
  // and destroyed.
  std::erase_if(owner.popups_, [](const auto& popup) { return !popup; });
  owner.popups_.emplace_back(this);
}

Frame::Frame(Frame* owner, const FrameOptions& options)
    : window_(native::make_view<native::FrameWindow>(*this, owner, options)) {
  set_title(options.title);
}

Frame::~Frame() = default;

void Frame::show() { window_->show(); }

void Frame::hide() { window_->hide(); }

bool Frame::is_shown() const { return window_->shown() != 0; }

std::string Frame::title() const { return window_->title; }

void Frame::set_title(const std::string& title) {
  window_->title = title;
  window_->copy_label(to_display(title).c_str());
}

std::string Frame::left_footer() const { return window_->footer.left; }

void Frame::set_left_footer(const std::string& text) {
  window_->footer.left = text;
  window_->footer.redraw();
}

std::string Frame::right_footer() const { return window_->footer.right; }

void Frame::set_right_footer(const std::string& text) {
  window_->footer.right = text;
  window_->footer.redraw();
}

void Frame::set_icon(const Bitmap& image, const Bitmap& mask) { window_->set_icon(image, mask); }

void Frame::bell() { window_->bell(); }

Rect Frame::rect() const { return native::rect_of(*window_); }

void Frame::move_to(Point origin) { window_->move_to(origin); }

void Frame::set_size(Size size) { window_->set_size(size); }

void Frame::set_minimum_size(Size size) { window_->set_minimum_size(size); }

int Frame::bottom_margin() const { return window_->footer_height(); }

void Frame::fit() {
  set_size(window_->wanted_size());
  keep_on_screen();
}

void Frame::fit_width() { set_size({window_->wanted_size().width, window_->h()}); }

void Frame::fit_height() {
  set_size({window_->w(), window_->wanted_size().height});
  keep_on_screen();
}

// A frame that has grown must not push its footer out of sight.
void Frame::keep_on_screen() {
  // On a screen 900 high, a frame at y 300 that is 700 high overhangs by 100 and moves to y 200.
  // One too tall to fit stops at 0.
  const int overhang = rect().bottom() - screen_size().height;
  if (overhang > 0) move_to({rect().x, std::max(rect().y - overhang, 0)});
}

void Frame::set_busy(bool busy) { window_->set_busy(busy); }

bool Frame::is_busy() const { return window_->is_busy(); }

void Frame::set_pinned(bool pinned) {
  window_->footer.pinned = pinned;
  window_->footer.redraw();
}

bool Frame::is_pinned() const { return window_->footer.pinned; }

void Frame::keep_up() { window_->keep_up(); }

std::vector<Frame*> Frame::popups() const {
  std::vector<Frame*> alive;
  for (const auto& popup : popups_) {
    if (popup) alive.push_back(popup.get());
  }
  return alive;
}

void Frame::close() {
  // Once set, quit_ makes another close of a base frame do nothing, even one from within on_close.
  // A popup never sets it, so it can be closed again after each show.
  if (quit_ || (may_close && !native::call(may_close))) return;
  if (!window_->is_popup()) {
    quit_ = true;
    for (Frame* popup : popups()) popup->hide();
  }
  hide();
  // Comes last, when no member is needed any more, because the handler may destroy this frame.
  native::call(on_close);
}

}  // namespace toolkit
