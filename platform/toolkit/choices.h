// Items that offer a list of entries to choose from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/panel.h"

namespace toolkit {

enum class ChoiceStyle {
  buttons,  ///< Every entry is in view.
  stack,    ///< The chosen entry is in view, and the others in a menu.
};

struct ChoiceOptions {
  std::string label;
  Point position;
  std::string help_key;
  std::vector<std::string> entries;
  int value = 0;
  ChoiceStyle style = ChoiceStyle::buttons;
  int columns = 0;  ///< Of buttons, filled downward; 0 puts them all in one row.
  /// Also called when the chosen entry is chosen again.
  std::function<void(int value)> on_choice;
};

/// Exactly one of its entries is chosen.
class Choice : public Item {
 public:
  Choice(Panel& panel, ChoiceOptions options);

  int value() const;
  /// A value that names no entry is ignored.
  void set_value(int value);
  /// The chosen entry; empty when there are none.
  std::string text() const;

  const std::vector<std::string>& entries() const;
  /// The first entry becomes the chosen one.
  void set_entries(std::vector<std::string> entries);

  /// A stack can look blank although it has a value.
  void set_value_shown(bool shown);
  void set_on_choice(std::function<void(int value)> handler);
};

struct CheckBoxesOptions {
  std::string label;
  Point position;
  std::string help_key;
  std::vector<std::string> entries{""};
  std::uint32_t mask = 0;
  int columns = 0;           ///< Filled downward; 0 puts all boxes in one row.
  bool label_above = false;  ///< Rather than to the left.
  std::function<void(std::uint32_t mask)> on_change;
};

/// Bit n of the mask is entry n, so entries beyond the 32nd are not offered.
class CheckBoxes : public Item {
 public:
  CheckBoxes(Panel& panel, CheckBoxesOptions options);

  /// Holds only bits that have an entry.
  std::uint32_t mask() const;
  void set_mask(std::uint32_t mask);

  const std::vector<std::string>& entries() const;
  /// Clears the mask.
  void set_entries(std::vector<std::string> entries);
  void set_columns(int columns);
};

}  // namespace toolkit
