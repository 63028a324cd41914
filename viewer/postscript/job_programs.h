// The PostScript that both renderers run around a document. It holds no percent sign, so that it
// can be part of a window-server template.
#pragma once

#include <string_view>

namespace viewer::job_programs {

/// Lets a document that was made for a printer set up its printer, to no effect.
extern const std::string_view printer_environment;

/// Takes a b c d tx ty width height, the device matrix and the page's size in points, into slots 0
/// to 7 of `PlenarObjects`, and ties the operators that reset the graphics state to them. Defines
///
///   PlenarStartPage                    paints the page white
///   line1 line2 line3 PlenarNoPage     shows a message, centred and broken to fit
extern const std::string_view page_geometry;

/// Takes a procedure, and has it called for each page that ends. Nothing is drawn any more.
extern const std::string_view count_pages;

/// Comes last before the document.
extern const std::string_view begin_job;

}  // namespace viewer::job_programs
