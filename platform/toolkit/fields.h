// Items that are typed into.
#pragma once

#include <string>

#include "platform/toolkit/panel.h"

namespace toolkit {

struct TextFieldOptions {
  std::string label;
  Point position;
  std::string help_key;
  std::string text;
  int columns = 20;   ///< Characters shown.
  int capacity = 80;  ///< Characters that can be typed. What the program sets is never cut.
  bool read_only = false;
  bool framed = true;      ///< Otherwise the value stands on the panel as plain text.
  bool secret = false;     ///< Echoes "*".
  bool file_name = false;  ///< What is typed is read back as UTF-8, as the file system has it.
  /// Without it, Return moves on to the next field.
  Action on_return;
  KeyFilter on_key;
};

class TextField : public Item {
 public:
  TextField(Panel& panel, TextFieldOptions options);

  /// Exactly the bytes that were set, until the user changes them.
  std::string text() const;
  void set_text(const std::string& text);

  void set_columns(int columns);
  /// The width of the value alone, in pixels.
  void set_value_width(int width);
  /// Makes the value as wide as its text.
  void fit_to_text();
  bool is_read_only() const;
  void set_read_only(bool read_only);
  void set_on_return(Action handler);
  void set_on_key(KeyFilter filter);
};

struct NumberFieldOptions {
  std::string label;
  Point position;
  std::string help_key;
  int digits = 4;
  int minimum = 0;
  int maximum = 100;
  int value = 0;
};

/// A whole number, typed or stepped with two arrows.
class NumberField : public Item {
 public:
  NumberField(Panel& panel, const NumberFieldOptions& options);

  /// Always within the bounds.
  int value() const;
  void set_value(int value);
};

}  // namespace toolkit
