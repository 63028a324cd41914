// The tables of the built-in character sets.
#pragma once

#include "engine/base/translation.h"

namespace orvex {

struct TranslationTables {
  TranslationTable inward;
  TranslationTable outward;
};

/// Built on first use. Null for a letter that names no set.
const TranslationTables* tables_of(CharacterSet set);

}  // namespace orvex
