// The window behind a frame. It stacks the panes, screens their input, and does for itself what a
// missing window manager would have done.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/frame.h"
#include "platform/toolkit/native/footer.h"
#include "platform/toolkit/window_options.h"

namespace toolkit::native {

class SpotHelp;

class FrameWindow : public Fl_Double_Window {
 public:
  FrameWindow(Frame& frame, Frame* owner, const FrameOptions& options);
  ~FrameWindow() override;

  /// Null once the program has destroyed the frame.
  Frame* frame() const { return frame_; }
  void forget_frame();
  bool is_popup() const { return is_popup_; }
  /// Takes all of the program's input while it is shown, and has neither footer nor pushpin.
  void become_notice();

  std::vector<PaneView*> panes() const { return children_of<PaneView>(*this); }
  void add_pane(PaneView& pane);
  /// Gives each shown pane its place and size.
  void arrange();
  Size wanted_size() const;
  int footer_height() const { return footer.visible() ? Footer::height : 0; }

  void show() override;
  void hide() override;
  void resize(int x, int y, int width, int height) override;
  void set_size(Size size);
  void set_minimum_size(Size size);
  void move_to(Point origin);
  void set_icon(const Bitmap& image, const Bitmap& mask);

  bool is_busy() const { return busy_; }
  void set_busy(bool busy);
  void bell();
  void give_keyboard_to(Fl_Widget& widget);
  /// Runs a button's handler, after which a popup without its pushpin goes down.
  void press_button(const Action& handler);
  void keep_up() { keep_up_ = true; }

  /// The frame has been exposed, perhaps for the first time since it was shown.
  void note_exposure();
  /// True for an event that must not reach the widgets.
  bool intercepts(int event);
  void publish_outline();
  void note_probe() { probed_ = true; }
  void answer_probe();

  std::string title;
  Footer footer;

 private:
  int handle(int event) override;
  void draw() override;
  Size contents_size() const;
  std::vector<int> pane_heights() const;
  Fl_Widget* first_text_field() const;
  bool direct_focus();
  void take_keyboard();
  void apply(const WindowOptions& options);
  void apply_icon_options(const WindowOptions& options);
  void apply_size_limits(Size size);
  std::string help_key_at_hand() const;

  Frame* frame_;
  Weak<Frame> owner_;
  const bool is_popup_;
  const bool resizable_;
  Size minimum_size_{100, 50};
  bool busy_ = false;
  bool keep_up_ = false;
  bool has_had_focus_ = false;
  std::optional<Fl_Widget_Tracker> wanted_focus_;
  bool has_appeared_ = false;
  bool outlined_ = false;  ///< No window manager gives the frame an edge.
  int bells_ = 0;
  std::string icon_label_;
  std::string published_outline_;
  bool probed_ = false;
  std::unique_ptr<SpotHelp> spot_help_;
};

inline FrameWindow* frame_window_of(const Fl_Widget& widget) {
  return static_cast<FrameWindow*>(widget.window());
}

}  // namespace toolkit::native
