// Parameter files, of which a collection's stop file is one:
//
//   AL = 'A-Za-z'      # any number of character classes, each with its members
//   STOPLIST =         # needed only after a class
//   the and of
#pragma once

#include <cstdio>

#include "engine/base/stream.h"
#include "engine/store/text/stop_words.h"

namespace orvex {

/// Parses a file into the set's overrides and words, and returns the number of words. Every fault
/// is reported on `messages`, when that is given, and makes the result -1.
int zrfgpars(ZRSTOPSET& set, ZRFILE& file, std::FILE* messages);

}  // namespace orvex
