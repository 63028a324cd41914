#include "viewer/tessel.h"

namespace viewer {

Tessel::Tessel() {
  using platform::translate;
  const auto open_properties = [this] {
    properties.props.set_pinned(true);
    uilib::show_centred(window.base, properties.props);
  };
  window.tview_file_button.set_menu({.entries = {
                                         {translate("Print..."), [this] { print.open(); }},
                                         {translate("Save..."), [this] { save.open(); },
                                          [this] { return !display.docInfo().path.empty(); }},
                                         {translate("Email..."), [this] { email.open(); }},
                                         {},
                                         {translate("Properties..."), open_properties,
                                          [this] { return display.is_postscript(); }},
                                     }});
}

}  // namespace viewer
