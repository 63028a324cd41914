// A pane of scrolling text in the fixed-width typeface.
#pragma once

#include <string>

#include "platform/toolkit/panel.h"

namespace toolkit {

enum class TextAccess {
  editable,
  read_only,  ///< Text can be selected and copied.
  inert,      ///< Only scrolls.
};

struct TextViewOptions {
  TextAccess access = TextAccess::editable;
  Size size{550, 250};  ///< What it wants; it fills the frame all the same.
  std::string help_key;
};

class TextView : public Pane {
 public:
  explicit TextView(Frame& frame, const TextViewOptions& options = {});

  /// Exactly the bytes that were put in, whatever they are, until the user changes them.
  std::string text() const;
  /// Each shows the text from its top.
  void set_text(std::string text);
  void clear() { set_text({}); }
  /// Keeps no hold on the file. One that cannot be read leaves the view empty and gives false.
  bool load_file(const std::string& path);
  void append(const std::string& text);

  void scroll_to_top();
  void set_access(TextAccess access);
  /// Makes the view want room for lines of so many characters.
  void set_columns(int columns);
  void focus();
};

}  // namespace toolkit
