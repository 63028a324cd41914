// The picture on the viewer's icon: a page under a reading glass.
#pragma once

#include "platform/toolkit/bitmap.h"

namespace viewer {

toolkit::Bitmap viewer_icon();

}  // namespace viewer
