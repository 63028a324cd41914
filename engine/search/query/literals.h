// The literal text inside an operator: a date, a number range, a stored list or a file's name.
#pragma once

#include <string>

#include "engine/search/query/parser_state.h"

namespace orvex {

/// Gives a literal to the operator that is open.
bool zrqlitrl(ParserState& state, const std::string& text);

/// Adds to the root a range over the sort zone, else the date zone, in which every document has a
/// value.
bool zrqdtwcr(ParserState& state, ZRQNODE& root);

/// Present in a context whose queries may not name files by a path.
struct FileNamesConfined {};

}  // namespace orvex
