// The control sequences of a query, which open and close operators and change settings.
#pragma once

#include "engine/search/query/parser_state.h"

namespace orvex {

/// Opens what a sequence stands for, and applies its parameters.
bool zrqopnew(ParserState& state, const QueryToken& token);

/// Closes an operator. A thesaurus or rule file that it named applies from here on.
void zrqopend(ParserState& state);

}  // namespace orvex
