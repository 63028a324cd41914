/*
 * Shows text in an editor while remembering the bytes it came from. set_text() converts them for
 * display, folds the lines of a text too long to wrap, and keeps the original; text() undoes the
 * folding and hands both forms to read_back(), which settles the bytes. The buffer therefore holds
 * the displayed form, never to be taken for the caller's text. How far the user may act on it is a
 * flag that the editor looks up at each event.
 */
#include "platform/toolkit/text_view.h"

#include <FL/Fl_Text_Editor.H>

#include "platform/files.h"
#include "platform/toolkit/encoding.h"
#include "platform/toolkit/native/frame_window.h"

namespace toolkit {
namespace {

using namespace native;

// Wrapping measures every line of the text again at each resize; longer texts scroll sideways.
constexpr std::size_t longest_wrapped_text = 100'000;
// A line is drawn by one request, whose size and coordinates X limits.
constexpr std::size_t longest_drawn_line = 2000;
constexpr int longest_outlined_text = 60'000;
// The editor's own margins and its caret, on top of those of its box.
constexpr int editor_margins = 10;

class Editor : public Fl_Text_Editor {
 public:
  Editor() : Fl_Text_Editor(0, 0, 100, 100) {
    box(bare_field_box);
    color(color::field, color::selection);
    textfont(font_of(Typeface::fixed));
    textsize(font_size_of(Typeface::fixed));
    cursor_color(color::accent);
    cursor_style(SIMPLE_CURSOR);
    style_scrollbar(*mVScrollBar);
    style_scrollbar(*mHScrollBar);
  }

  int handle(int event) override {
    if (access == TextAccess::editable) {
      const bool backward_tab =
          event == FL_KEYBOARD && Fl::event_key() == FL_Tab && Fl::event_shift();
      // Giving 0 for Shift+Tab leaves it to the surrounding widgets, which move the keyboard back;
      // a plain Tab goes to the editor.
      return backward_tab ? 0 : Fl_Text_Editor::handle(event);
    }
    if (event == FL_KEYBOARD && scroll_by_key()) return 1;
    if (access == TextAccess::inert && !only_scrolls(event)) return 0;
    // Skips the editor's own handler, and with it the keys that change text. The caret is hidden
    // afterwards in case the display has shown it.
    const int handled = Fl_Text_Display::handle(event);
    hide_cursor();
    return handled;
  }

  TextAccess access = TextAccess::editable;

 private:
  // A press counts just on a scroll bar. Refusing drags and releases does not hinder the bars,
  // since the library sends those straight to the widget that took the press.
  bool only_scrolls(int event) const {
    if (event == FL_PUSH) return Fl::event_inside(mVScrollBar) || Fl::event_inside(mHScrollBar);
    return event != FL_KEYBOARD && event != FL_DRAG && event != FL_RELEASE;
  }

  bool scroll_by_key() {
    const auto event = current_key();
    const int page = std::max(mNVisibleLines - 2, 1);
    const std::pair<Key, int> moves[] = {{Key::up, -1},
                                         {Key::down, 1},
                                         {Key::page_up, -page},
                                         {Key::page_down, page},
                                         {Key::home, -mNBufferLines},
                                         {Key::end, mNBufferLines}};
    for (const auto& [key, lines] : moves) {
      if (key != (event.character == ' ' ? Key::page_down : event.key)) continue;
      scroll(std::max(mTopLineNum + lines, 1), mHorizOffset);
      return true;
    }
    return false;
  }
};

class TextPaneView : public PaneView {
 public:
  explicit TextPaneView(const TextViewOptions& options) {
    add(editor);
    editor.buffer(buffer_);
    editor.access = options.access;
    help_key = options.help_key;
    wanted = options.size;
    fills = true;
    set_text({});
  }

  // Wrapping adds nothing to the buffer, but folding does, so wraps_ also tells whether there are
  // folds to take out.
  std::string text() const {
    const auto shown = shown_text(buffer_.length());
    return read_back(wraps_ ? shown : unfolded(shown), original_);
  }

  void set_text(std::string text) {
    auto shown = to_display(text);
    wraps_ = shown.size() <= longest_wrapped_text;
    if (!wraps_) shown = folded(shown, longest_drawn_line);
    original_ = std::move(text);
    // Undo must not bring back the text of another document.
    buffer_.canUndo(false);
    // Emptied first, so that the change of wrap mode has no old lines to measure.
    buffer_.text("");
    editor.wrap_mode(wraps_ ? Editor::WRAP_AT_BOUNDS : Editor::WRAP_NONE, 0);
    // A zero byte is displayed as a visible character, so c_str() does not cut the text short.
    buffer_.text(shown.c_str());
    buffer_.canUndo(true);
    scroll_to_top();
  }

  void scroll_to_top() {
    editor.insert_position(0);
    editor.scroll(1, 0);
  }

  void resize(int x, int y, int width, int height) override {
    constexpr int smallest_side = 3 * scrollbar_size;
    // Goes past the group's own resize(), which would scale the editor along. The editor is placed
    // below, one pixel down to spare the line that draw() puts on top, and never smaller than
    // three scroll bars either way, even in a lower pane.
    Fl_Widget::resize(x, y, width, height);
    const Rect rect{x, y + 1, std::max(width, smallest_side), std::max(height - 1, smallest_side)};
    if (rect != rect_of(editor)) place(editor, rect);
  }

  void describe(Outline& outline) const override {
    auto& described = outline.emplace_back(element(Role::text_view, editor));
    // The limit counts bytes and may fall inside a character; utf8_align() steps back to its
    // start.
    described.value =
        shown_text(buffer_.utf8_align(std::min(buffer_.length(), longest_outlined_text)));
    described.active = editor.access == TextAccess::editable;
  }

 private:
  std::string shown_text(int length) const {
    // text_range() allocates with malloc, so the copy must go back through free.
    const std::unique_ptr<char, decltype(&std::free)> text(buffer_.text_range(0, length),
                                                           std::free);
    return text.get();
  }

  void draw() override {
    fill({x(), y(), w(), 1}, color::line);
    draw_children();
  }

  std::string original_;
  bool wraps_ = true;
  Fl_Text_Buffer buffer_;

 public:
  /// After the buffer, which it refers to until it is destroyed.
  Editor editor;
};

}  // namespace

TextView::TextView(Frame& frame, const TextViewOptions& options)
    : Pane(frame, make_view<TextPaneView>(options)) {}

std::string TextView::text() const { return view_as<TextPaneView>(*this).text(); }

void TextView::set_text(std::string text) {
  view_as<TextPaneView>(*this).set_text(std::move(text));
}

bool TextView::load_file(const std::string& path) {
  auto contents = platform::read_file(path);
  const bool readable = contents.has_value();
  set_text(std::move(contents).value_or(""));
  return readable;
}

// Sets the whole text anew, so it also returns to the top, ends the undo history, and may turn
// wrapping off.
void TextView::append(const std::string& more) { set_text(text() + more); }

void TextView::scroll_to_top() { view_as<TextPaneView>(*this).scroll_to_top(); }

void TextView::set_access(TextAccess access) {
  view_as<TextPaneView>(*this).editor.access = access;
}

void TextView::set_columns(int columns) {
  set_width(columns * character_width(Typeface::fixed) + Fl::box_dw(bare_field_box) +
            editor_margins + scrollbar_size);
}

void TextView::focus() {
  if (FrameWindow* window = frame_window_of(view())) {
    window->give_keyboard_to(view_as<TextPaneView>(*this).editor);
  }
}

}  // namespace toolkit
