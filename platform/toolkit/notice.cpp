/*
 * Builds a small frame with a message and a row of buttons, and runs its own waiting loop until
 * one of them sets the answer. The texts are wrapped first, because the size of the message
 * decides the width of the frame, and that size decides its position. `show_notice` destroys the
 * frame before it returns the index.
 */
#include "platform/toolkit/notice.h"

#include <deque>

#include "platform/toolkit/buttons.h"
#include "platform/toolkit/encoding.h"
#include "platform/toolkit/native/frame_window.h"

namespace toolkit {
namespace {

constexpr int margin = 22;
constexpr int narrowest_text = 240;
// Longer lines, such as paths, are broken so that the buttons stay on the screen.
constexpr std::size_t longest_line = 110;

bool continues_character(char byte) {
  constexpr int mark_bits = 0xC0;
  constexpr int continuation_mark = 0x80;
  // The mask also removes the sign extension of a negative `char`.
  return (byte & mark_bits) == continuation_mark;
}

std::string laid_out(const std::vector<std::string>& texts) {
  std::string lines;
  std::size_t column = 0;
  for (const auto& text : texts) {
    for (const char byte : to_display(text) + '\n') {
      if (byte == '\n') {
        column = 0;
      } else if (!continues_character(byte) && ++column > longest_line) {
        lines += '\n';
        // The character that did not fit opens the new line and counts as its first. A line of 250
        // characters becomes 110, 110 and 30.
        column = 1;
      }
      lines += byte;
    }
  }
  // If there is nothing but newlines, the search fails, the sum wraps to 0 and everything is
  // erased.
  lines.erase(lines.find_last_not_of('\n') + 1);
  return lines;
}

class Notice {
 public:
  Notice(Frame& over, const std::vector<std::string>& texts, const std::vector<std::string>& labels)
      : frame_(over, {.title = over.title(), .resizable = false}),
        message_(panel_, {.label = laid_out(texts), .position = {margin, margin}, .bold = false}) {
    frame_.window().become_notice();
    for (int index = 0; index < std::ssize(labels); ++index) {
      buttons_.emplace_back(panel_, ButtonOptions{.label = labels[index],
                                                  .on_press = [this, index] { answer_ = index; }});
    }
    // Without buttons, closing the window answers -1.
    frame_.on_close = [this] { answer_ = static_cast<int>(buttons_.size()) - 1; };
    if (!buttons_.empty()) panel_.set_default_button(buttons_.front());
    lay_out();
    centre_on(over.is_shown() ? over.rect()
                              : Rect{0, 0, screen_size().width, screen_size().height});
  }

  int await_answer() {
    frame_.show();
    frame_.bell();
    while (!answer_) Fl::wait();
    return *answer_;
  }

 private:
  void lay_out() {
    // Starts one gap short, so that two buttons of 80 and 60 come to 140 and a single gap.
    int row_width = -Panel::item_gap;
    for (const auto& button : buttons_) row_width += button.rect().width + Panel::item_gap;
    // A message 200 wide with a short row of buttons gives 240 + 44 = 284.
    const int width = std::max({message_.rect().width, row_width, narrowest_text}) + 2 * margin;
    Point next{width - margin - row_width, message_.rect().bottom() + margin};
    for (auto& button : buttons_) {
      button.move_to(next);
      next.x = button.rect().right() + Panel::item_gap;
    }
    frame_.set_size({width, next.y + Item::height + margin});
  }

  void centre_on(Rect over) {
    const Size size = frame_.rect().size();
    const Size screen = screen_size();
    // The lower limit is applied last, so a notice larger than the screen keeps its top left
    // corner in view.
    const Point corner = over.centre() - Point{size.width / 2, size.height / 2};
    frame_.move_to({std::max(std::min(corner.x, screen.width - size.width), 0),
                    std::max(std::min(corner.y, screen.height - size.height), 0)});
  }

  Frame frame_;
  // Members are built in this order, and each needs one before it: the panel the frame, the
  // message and the buttons the panel.
  Panel panel_{frame_, {.fills = true}};
  Message message_;
  std::deque<Button> buttons_;
  std::optional<int> answer_;
};

}  // namespace

int show_notice(Frame& over, const std::vector<std::string>& texts,
                const std::vector<std::string>& buttons) {
  const int answer = Notice(over, texts, buttons).await_answer();
  // The work that follows the answer may be long.
  flush();
  return answer;
}

}  // namespace toolkit
