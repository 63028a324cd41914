/*
 * Puts together the program that a job connection runs, from parts shared with the other renderer
 * and parts for this server. The parts work only in sequence, since later ones use names and stack
 * values that earlier ones leave.
 */
#include "viewer/postscript/server_templates.h"

#include "viewer/postscript/job_programs.h"

namespace viewer::server_templates {
namespace {

// Leaves the matrix and the page's size, which it measures on the drawable.
constexpr std::string_view enter_drawable = R"(
[%f %f %f %f %d %d] %d XLookupID setcanvas setmatrix
%f %f %f %f %d %d clippath pathbbox 4 2 roll pop pop newpath
)";

constexpr std::string_view report_output = R"(
userdict begin
  /print { dup length 4096 gt { 0 4096 getinterval } if 1 _tagprint typedprint } bind def
  /= { _sprintf (\n) _append print } def
  /== /= load def
  /PlenarCounts %b def  /PlenarQuits %b def  /PlenarReadsFile %b def  /PlenarPath %s def
  /PlenarInput PlenarReadsFile { PlenarPath (r) file } { currentfile } ifelse def
end
PlenarCounts { { 4 _tagprint PlenarInput fileposition typedprint } bind
)";

// The procedure is scanned to its end before it runs. This matters when the input is the
// connection itself, because the document's text follows directly after it.
constexpr std::string_view run_document = R"(
{ PlenarInput cvx stopped { 2 _tagprint $error /errorname get _sprintf typedprint _quit } if
  PlenarQuits { 0 _tagprint _quit } if
} bind exec
)";

}  // namespace

std::string VXR_ps_start_serverloop() {
  return std::string(VXR_ps_initconnection)
      .append(job_programs::printer_environment)
      .append(enter_drawable)
      .append(job_programs::page_geometry)
      .append(report_output)
      .append(job_programs::count_pages)
      .append("} if")
      .append(job_programs::begin_job)
      .append(run_document);
}

}  // namespace viewer::server_templates
