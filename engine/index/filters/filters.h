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

}  // namespace orvex
