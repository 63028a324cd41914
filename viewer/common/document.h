// A document that the viewer is asked to show.
#pragma once

#include <string>

namespace viewer {

enum class DocumentKind { text, postscript, picture };

struct Document {
  std::string path;
  DocumentKind kind = DocumentKind::text;
  std::string name;
  std::string collection;
  int has_next = -1;  ///< 0 greys the file button; a negative value in either hides both.
  int has_previous = -1;
};

}  // namespace viewer
