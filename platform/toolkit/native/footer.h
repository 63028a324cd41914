// The strip at the bottom of a frame: two messages, and a popup's pushpin.
#pragma once

#include <string>

#include "platform/toolkit/native/pad.h"
#include "platform/toolkit/native/views.h"

namespace toolkit::native {

class Footer : public View {
 public:
  static constexpr int height = 24;

  explicit Footer(bool has_pushpin);

  void resize(int x, int y, int width, int height) override;
  void describe(Outline& outline) const override;

  std::string left;
  std::string right;
  bool pinned = false;

 private:
  void draw() override;
  void draw_pushpin() const;

  Pad pushpin_;
};

}  // namespace toolkit::native
