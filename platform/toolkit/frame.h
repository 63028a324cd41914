// Top-level windows: a program's base frame and the popups it owns.
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/bitmap.h"
#include "platform/toolkit/geometry.h"
#include "platform/toolkit/handler.h"

namespace toolkit {

struct FrameOptions {
  std::string title;
  Size size{400, 200};  ///< Of the room for panes, until the frame is fitted.
  bool footer = true;
  bool resizable = true;
  /// Popups only. With its pushpin out, a popup goes down when one of its buttons is pressed.
  bool pinned = false;
};

/// Created hidden. Its shown panes are stacked from the top in the order of their creation.
class Frame : public Tracked {
 public:
  /// A base frame.
  explicit Frame(const FrameOptions& options);
  /// A popup. Escape closes it.
  Frame(Frame& owner, const FrameOptions& options);
  ~Frame() override;

  /// Also raises the frame, and opens it if it is an icon.
  void show();
  void hide();
  bool is_shown() const;

  std::string title() const;
  void set_title(const std::string& title);
  std::string left_footer() const;
  void set_left_footer(const std::string& text);
  std::string right_footer() const;
  void set_right_footer(const std::string& text);
  /// Without a mask, the image's silhouette is taken.
  void set_icon(const Bitmap& image, const Bitmap& mask = {});
  void bell();

  /// On the screen, footer included. Valid while the frame is hidden, too.
  Rect rect() const;
  void move_to(Point origin);
  void set_size(Size size);
  void set_minimum_size(Size size);
  /// The height of the frame that panes do not get. They get all of its width.
  int bottom_margin() const;

  /// Makes the frame as large as its shown panes want to be, or the screen allows.
  void fit();
  void fit_width();
  void fit_height();

  /// A busy frame takes no keys or clicks; other frames do. It is a flag, not a count.
  void set_busy(bool busy);
  bool is_busy() const;

  void set_pinned(bool pinned);
  bool is_pinned() const;
  /// For a button's handler: the popup stays up after this press although its pushpin is out.
  void keep_up();
  std::vector<Frame*> popups() const;

  /// Does what the user's closing does. A popup is hidden, then `on_close` is called. A base frame
  /// asks `may_close`, calls `on_close` to clean up, and ends `Application::run`.
  void close();
  bool was_quit() const { return quit_; }

  std::function<bool()> may_close;
  Action on_close;
  /// Called when the size has changed, by the user or by program, and the panes have theirs.
  Action on_resize;
  /// Called each time the frame arrives on the screen, when its place there is known.
  Action on_appear;

  native::FrameWindow& window() const { return *window_; }

 private:
  Frame(Frame* owner, const FrameOptions& options);
  void keep_on_screen();

  native::Owned<native::FrameWindow> window_;
  std::vector<Weak<Frame>> popups_;
  bool quit_ = false;
};

}  // namespace toolkit
