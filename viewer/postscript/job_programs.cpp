/*
 * Holds the PostScript that is written to an interpreter ahead of a document: printer_environment,
 * page_geometry and begin_job, in this order. The first gives harmless meanings to operators that
 * only printers have. The second expects eight numbers on the stack, the matrix and then the width
 * and height in points; it keeps them in slots 0 to 7 and makes initgraphics, initmatrix, initclip
 * and setpagedevice return to them. The third depends on that initgraphics. count_pages follows
 * when pages are only to be counted, and replaces definitions made by page_geometry.
 */
#include "viewer/postscript/job_programs.h"

namespace viewer::job_programs {

// Replacements are collected in a dictionary before any is defined, so that `bind` still finds the
// real operators. A document's own `bind` leaves them alone, since they are procedures.

const std::string_view printer_environment = R"(
statusdict begin
  /waittimeout 120 def  /manualfeedtimeout 60 def  /manualfeed false def
  /printername { pop (Plenar/DPS Server) } bind def
  /jobtimeout { 0 } def  /pagetype { 0 } def  /papertray { 0 } def  /margins { 0 0 } def
  /defaulttimeouts { 0 60 120 } def  /idlefonts { mark } bind def
  /checkpassword { pop true } bind def  /setpassword { pop pop true } bind def
  /setidlefonts { cleartomark } bind def  /sccbatch { pop 9600 0 } bind def
  /sccinteractive /sccbatch load def
  [/setjobtimeout /setpagetype /setpapertray /setprintername /setdostartpage /setduplexmode
   /settumble] { { pop } bind def } forall
  /setmargins { pop pop } bind def
  [/setdefaulttimeouts /setsccbatch /setsccinteractive] { { pop pop pop } bind def } forall
  [/lettertray /legaltray /ledgertray /11x17tray /a3tray /a4tray /a5tray /b5tray] { {} def } forall
end
<<
  /serverdict << /exitserver { pop } bind >>
  /#copies 1
  [/letter /lettersmall /legal /note /ledger /11x17 /a3 /a4 /a4small /a5 /b5] { {} } forall
  /erasepage {}
  /_quit /quit load
  /quit {}
  /flushfile { dup currentfile eq { pop } { flushfile } ifelse } bind
  /stack { 0 1 count 3 sub { index = } for } bind
  /_append {
    2 copy length exch length add string
    dup 0 4 index putinterval  dup 4 -1 roll length 4 -1 roll putinterval
  } bind
  /_sprintf { 256 string cvs } bind
>> { userdict 3 1 roll put } forall
)";

// The slots are in global memory, where a document's `restore` does not reach.
const std::string_view page_geometry = R"(
userdict begin
  currentglobal true setglobal  /PlenarObjects 108 dict def  setglobal
  /definemyuserobject { //PlenarObjects 3 1 roll put } bind def
  /execmyuserobject { //PlenarObjects exch get } bind def
  7 -1 0 { exch definemyuserobject } for
  /page_matrix matrix def
end
12 dict begin
  /device_matrix [ 0 1 5 { execmyuserobject } for ] def
  /width 6 execmyuserobject def
  /height 7 execmyuserobject def
  /clip_to_page {
    initclip  matrix currentmatrix
    //device_matrix setmatrix  0 0 //width //height rectclip  setmatrix
  } bind def
  /reset { initgraphics  //device_matrix setmatrix  //clip_to_page exec } bind def
  /break_line {
    dup
    { dup stringwidth pop //width 72 sub le { exit } if
      -1  0 1 3 index length 1 sub { 2 index 1 index get 32 eq { exch } if pop } for
      dup 0 le { pop exit } if
      0 exch getinterval
    } loop
    exch 1 index length 1 add  1 index length
    2 copy lt { 1 index sub getinterval } { pop pop pop () } ifelse
  } bind def
  /show_centred {
    gsave  dup stringwidth pop //width exch sub 2 div 0 moveto show  grestore
    0 -24 translate
  } bind def
  /message_font {
    /LucidaSans-Bold-ISOLatin1 dup FontDirectory exch known { findfont } {
      /LucidaSans-Bold dup /Font resourcestatus { pop pop } { pop /Helvetica-Bold } ifelse
      findfont dup length dict copy
      dup /FID undef  dup /Encoding ISOLatin1Encoding put  definefont
    } ifelse
  } bind def
  <<
    /initmatrix { //device_matrix setmatrix } bind
    /defaultmatrix { //device_matrix exch copy } bind
    /initclip //clip_to_page
    /initgraphics //reset
    /setpagedevice { pop //reset exec } bind
    /showpage //reset
    /copypage {}
    /PlenarStartPage {
      gsave  //reset exec  1 setgray  0 0 //width //height rectfill  grestore
      //page_matrix currentmatrix pop
    } bind
    /PlenarNoPage {
      gsave  //reset exec  //message_font exec 18 scalefont setfont  0 //height 100 sub translate
      3 array astore  () exch
      { 1 index length 0 gt { exch ( ) _append exch } if
        _append //break_line exec  exch //show_centred exec
      } forall
      //show_centred exec  grestore
    } bind
  >>
end { userdict 3 1 roll put } forall
)";

// Expects the procedure that notes a page's end on the stack and makes it copypage. showpage is
// built from what `load` finds now, so later definitions in the document do not change it. A
// procedure met inside another is pushed, not run, hence the `exec` after each. After noting the
// page, initgraphics resets the clip, and the empty rectclip then shuts out painting on the pages
// that follow, which saves work. stroke and fill paint nothing but still clear the path, as the
// real ones do, so the next path starts empty.
const std::string_view count_pages = R"(
userdict begin
  /copypage exch def
  /showpage [ /copypage load /exec load /initgraphics load /exec load 0 0 0 0 /rectclip load ] cvx def
  /stroke { newpath } bind def
  /fill { newpath } bind def
end
)";

// `grestoreall` goes back no further than a save, and so keeps the page's matrix.
const std::string_view begin_job = R"(
initgraphics  /Courier findfont 12 scalefont setfont  save pop
)";

}  // namespace viewer::job_programs
