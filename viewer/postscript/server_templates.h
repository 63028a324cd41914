// The requests that the viewer makes of the window server, as templates for `pswire::pprintf`, and
// the tags of its replies.
#pragma once

#include <string>

#include "viewer/pswire/connection.h"

namespace viewer::server_templates {

inline constexpr pswire::Tag finished{0};
inline constexpr pswire::Tag text_output{1};          ///< A string follows.
inline constexpr pswire::Tag error_report{2};         ///< A string follows.
inline constexpr pswire::Tag antialiasing_factor{3};  ///< An integer follows; 0 for none.
inline constexpr pswire::Tag page_end{4};             ///< The position in the file follows.

inline constexpr const char* VXR_ps_initconnection =
    "/Tolvu findpackage beginpackage /X11 findpackage beginpackage\n"
    "/_tagprint /tagprint load def\n";

/// Is answered with `finished` once all before it is done.
inline constexpr const char* VXR_ps_synch = "\n0 _tagprint\n";

/// Each takes the window.
inline constexpr const char* VXR_ps_AAscale =
    "%d XLookupID dup /AntialiasScale known { /AntialiasScale get } { pop 0 } ifelse\n"
    "3 _tagprint typedprint\n";
inline constexpr const char* VXR_ps_AAon = "%d XLookupID /Antialiased true put\n";
inline constexpr const char* VXR_ps_AAoff = "%d XLookupID /Antialiased false put\n";

/// Takes the pixmap, the window, the page's x, its height and its y.
inline constexpr const char* VXR_ps_AAimagecanvas =
    "gsave %d XLookupID %d XLookupID setcanvas %d %d %d add translate imagecanvas grestore\n";
/// Takes the window and a rectangle.
inline constexpr const char* VXR_ps_AAclearedge =
    "gsave %d XLookupID setcanvas 0 setgray %d %d %d %d rectfill grestore\n";
/// Takes the pixmap, the window, the rectangle to repaint, the page's x, its height and its y.
inline constexpr const char* VXR_ps_AAfix =
    "gsave %d XLookupID %d XLookupID setcanvas %d %d %d %d rectclip 0 setgray clippath fill\n"
    "%d %d %d add translate imagecanvas grestore\n";

inline constexpr const char* VXR_ps_start_page = "\nPlenarStartPage\n";
/// Takes three lines.
inline constexpr const char* VXR_ps_no_page = "%s %s %s PlenarNoPage\n";

/// Starts the job that interprets a document. Takes the device matrix, the drawable, the matrix
/// again, three flags and a path. The flags say: only report where the pages end; report `finished`
/// and quit at the input's end; read that file and not the bytes that follow.
std::string VXR_ps_start_serverloop();

}  // namespace viewer::server_templates
