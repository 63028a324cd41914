// Items that are pressed, and the one that is only read.
#pragma once

#include <string>

#include "platform/toolkit/menu.h"
#include "platform/toolkit/panel.h"

namespace toolkit {

struct ButtonOptions {
  std::string label;
  Point position;
  std::string help_key;
  Action on_press;
  /// Room kept for an image, which then takes the label's place.
  Size image_size;
};

class Button : public Item {
 public:
  Button(Panel& panel, ButtonOptions options);

  void set_image(const Bitmap& image);
  void set_on_press(Action handler);
  /// As if by the user.
  void press();

 private:
  friend class Panel;

  void set_accented(bool accented);
};

struct MenuButtonOptions {
  std::string label;
  Point position;
  std::string help_key;
  Menu menu;
  /// A click on the label chooses the first entry; the arrow and the right button open the menu.
  bool click_chooses_default = false;
};

class MenuButton : public Item {
 public:
  MenuButton(Panel& panel, MenuButtonOptions options);

  void set_menu(Menu menu);
};

struct MessageOptions {
  std::string label;
  Point position;
  std::string help_key;
  bool bold = true;
};

/// A text of one or more lines, changed with `set_label`.
class Message : public Item {
 public:
  Message(Panel& panel, const MessageOptions& options);
};

}  // namespace toolkit
