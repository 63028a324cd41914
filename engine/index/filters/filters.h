// The open and info operations of the built-in filters.
#pragma once

#include "engine/index/filter_table.h"

namespace orvex {

/// "s": the file itself, or a member of it.
FilterOpen open_file_filter;
FilterInfo describe_file_filter;

/// "rl/name": the index log of a collection, local or remote.
FilterOpen zrfrlfop;
FilterInfo zrfrlfin;

/// "t": plain text with the engine's backslash escapes.
FilterOpen zrftopen;
/// "r" and "rc": program source, with its strings and comments in fields of their own.
FilterOpen zrfrcopn;
/// "h": marks a hyphen at a line's end as one that only joins the parts of a word.
FilterOpen zrfhopen;
/// "ckv": the product's own documents, with their zones, literal terms and synopsis.
FilterOpen kv_opn;

/// "ntiX" reads from character set X; "ntoX" and "ntX" write to it.
FilterOpen zrfntop;
/// "l/r/POSITION" reads a member of a container file; "l/x!LIST" lists the members.
FilterOpen zrflbop;
FilterInfo zrflbin;
/// "dcc" writes compressed text and "dcd" reads it.
FilterOpen zrfdcop;
FilterInfo zrfdcin;

/// "ps": the strings of a PostScript document's pages; "ps/a": those of its prolog too.
FilterOpen zrfpsopn;
/// "zs": the runs of printable characters in any file.
FilterOpen stringz_ropen;
/// "chtml!LIST": lists the sections of an HTML document.
FilterOpen htxopen;

/// "wp": WordPerfect documents.
FilterOpen zrfwpop;
FilterInfo zrfwpin;
/// "ww": Word documents.
FilterOpen zrfwwop2;
FilterInfo zrfwwin2;

}  // namespace orvex
