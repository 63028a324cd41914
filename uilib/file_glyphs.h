// The small pictures in the file chooser's list.
#pragma once

#include "platform/toolkit/bitmap.h"
#include "uilib/directory_listing.h"

namespace uilib {

const toolkit::Bitmap& glyph_of(EntryKind kind);

}  // namespace uilib
