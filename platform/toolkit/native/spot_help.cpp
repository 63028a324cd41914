/*
 * Shows help texts in one popup frame, which is built once and refilled by each call of `show`.
 */
#include "platform/toolkit/native/spot_help.h"

#include "platform/toolkit/application.h"
#include "platform/toolkit/help_texts.h"
#include "platform/translate.h"

namespace toolkit::native {

using platform::translate;

SpotHelp::SpotHelp(Frame& owner)
    : owner_(owner),
      frame_(owner, {.pinned = true}),
      view_(frame_, {.access = TextAccess::read_only, .size = {0, 170}}) {
  constexpr int columns = 72;
  view_.set_columns(columns);
  frame_.fit();
}

void SpotHelp::show(const std::string& key) {
  frame_.set_title(translate("Help: ") + owner_.title());
  view_.set_text(find_help_text(key).value_or(translate("No help is available for this item.")));
  if (!frame_.is_shown()) {
    // Beside the owner if there is room, so that the item in question stays in view.
    const Rect owner = owner_.rect();
    // The furthest corner that keeps the popup on the screen. With a screen 1280 wide and a popup
    // of 500, x may reach 780: an owner ending at 700 gets the popup beside it, one ending at 900
    // gets it below.
    const Size room{screen_size().width - frame_.rect().width,
                    screen_size().height - frame_.rect().height};
    const Point wanted = owner.right() <= room.width ? Point{owner.right(), owner.y}
                                                     : Point{owner.x, owner.bottom()};
    frame_.move_to({std::min(wanted.x, room.width), std::min(wanted.y, room.height)});
  }
  frame_.show();
}

}  // namespace toolkit::native
