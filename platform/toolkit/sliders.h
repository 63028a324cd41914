// Items that show a number as a length.
#pragma once

#include <functional>
#include <string>

#include "platform/toolkit/panel.h"

namespace toolkit {

struct SliderOptions {
  std::string label;
  Point position;
  std::string help_key;
  int minimum = 0;
  int maximum = 100;
  int value = 0;
  int length = 100;  ///< Of the track, in pixels.
  bool shows_range = true;
  bool shows_value = false;
  std::function<void(int value)> on_move;
};

class Slider : public Item {
 public:
  Slider(Panel& panel, SliderOptions options);

  int value() const;
  /// A value outside the range is kept until the user moves the slider.
  void set_value(int value);
};

struct GaugeOptions {
  std::string label;
  Point position;
  std::string help_key;
  int maximum = 100;
  int length = 200;
};

class Gauge : public Item {
 public:
  Gauge(Panel& panel, const GaugeOptions& options);

  int value() const;
  void set_value(int value);
};

}  // namespace toolkit
