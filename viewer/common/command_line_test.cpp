/*
 * Pins down how the kind is chosen and which arguments are passed over.
 */
#include "viewer/common/command_line.h"

#include <gtest/gtest.h>

namespace viewer {
namespace {

using enum DocumentKind;
using Arguments = std::vector<std::string>;

TEST(ViewerCommandLine, AKnownTypeWinsOverTheFileName) {
  // `-file` counts as `-f`, and "tiff" is no known type, so there the name decides.
  const std::pair<Arguments, DocumentKind> cases[] = {
      {{"-f", "notes"}, text},
      {{"-f", "a.ps.txt"}, postscript},
      {{"-f", "a.ps.GIF"}, picture},
      {{"-f", "picture.GIF", "-t", "text"}, text},
      {{"-t", "PICTURE", "-file", "a.ps"}, picture},
      {{"-t", "tiff", "-f", "a.PostScript"}, postscript},
  };
  for (const auto& [arguments, kind] : cases) {
    EXPECT_EQ(parse_args(arguments).value().kind, kind) << arguments[1];
  }
}

TEST(ViewerCommandLine, SkipsWhatItDoesNotUnderstand) {
  // The empty second `-f` and the final `-n` change nothing, so the name falls back to the path
  // "a".
  const auto document = parse_args(Arguments{"-server", "host", "-", "-f", "a", "-f", "", "-n"});
  EXPECT_EQ(document.value().path + document->name + document->collection, "aa<none>");
  EXPECT_FALSE(parse_args(Arguments{"bare"}));
  // Here `-c` takes "-f" as its value, which leaves no path.
  EXPECT_FALSE(parse_args(Arguments{"-c", "-f", "a", "-f"}));
}

}  // namespace
}  // namespace viewer
