// The fixture of the tests that drive the gallery.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/display/desktop.h"

namespace test {

struct RunningGallery {
  explicit RunningGallery(const ScreenOptions& screen = {}) : desktop(screen) {}

  /// The lines that the handlers have written since this was last asked.
  std::string told() {
    window.settle();
    const auto all = program.output();
    return all.substr(std::exchange(already_told, all.size()));
  }

  ScratchDirectory files;
  const std::string binary_text{"caf\xE9\0\xFF\n", 7};
  Desktop desktop;
  Program program =
      desktop.start({.arguments = {GALLERY, "-Wp", "40", "30", files.make_directory("home"),
                                   files.write("document", binary_text)},
                     .environment = {"HELPPATH=/nowhere:" + files.path()}});
  Window window = desktop.window("Gallery");
  std::size_t already_told = 0;
};

}  // namespace test
