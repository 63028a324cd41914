// The small windows: their items and where they sit.
#pragma once

#include "gui/windows/layout.h"
#include "platform/toolkit/sliders.h"
#include "platform/toolkit/text_view.h"
#include "uilib/popups.h"

namespace gui {

// The frame comes first in each of these windows. Members are built from the top down and
// destroyed in the reverse order, so the items find their frame ready and it outlives them.
struct GreetingWindow {
  explicit GreetingWindow(toolkit::Frame& owner);

  toolkit::Frame frame;
  toolkit::TextView message_text;
};

struct EmailWindow {
  explicit EmailWindow(toolkit::Frame& owner);

  toolkit::Frame frame;
  toolkit::Panel email_panel;
  toolkit::Button email_deliver_button;
  toolkit::Button email_cancel_button;
  toolkit::TextField emailto_field;
  toolkit::TextField emailsubject_field;
  toolkit::TextField emailcc_field;
  // A group is given the addresses of its members, so the buttons and fields stand above the two
  // groups that can place them.
  uilib::Group buttons;
  uilib::Group fields;
  toolkit::TextView email_text;
};

struct TransferWindow {
  explicit TransferWindow(toolkit::Frame& owner);

  toolkit::Frame frame;
  toolkit::Panel docload_panel;
  toolkit::Gauge transfer_status;
  toolkit::Button abort_transfer_button;
  uilib::Group all;
};

struct DocumentTypeWindow {
  explicit DocumentTypeWindow(toolkit::Frame& owner);

  // The list is taken by value, so the call has a copy of its own, and a caller that is done with
  // its list can move it in.
  void offer(std::vector<std::string> types);

  toolkit::Frame frame;
  toolkit::Panel choosedoc_panel;
  toolkit::Message question;
  toolkit::Choice availdocs_setting;
  toolkit::Message explanation;
  toolkit::Button choosedoc_display_button;
  toolkit::Button choosedoc_retrieve_button;
  toolkit::Button choosedoc_abort_button;
  uilib::Group texts;
  uilib::Group buttons;
};

struct DateWindow {
  explicit DateWindow(toolkit::Frame& owner);

  /// As a date row takes it: "> 19950303".
  std::string condition() const;

  toolkit::Frame frame;
  toolkit::Panel controls;
  toolkit::Choice date_setting;
  toolkit::Choice month_setting;
  toolkit::NumberField day_field;
  toolkit::NumberField year_field;
  toolkit::Button dateok_button;
  // One group can be a member of another, provided it is built first; with date above all, the
  // date items can be placed as one block.
  uilib::Group date;
  uilib::Group all;
};

struct PatchWindow {
  explicit PatchWindow(toolkit::Frame& owner);

  toolkit::Frame frame;
  toolkit::Panel controls;
  toolkit::TextField patchid;
  toolkit::Button pload_button;
  toolkit::TextField savedir;
  toolkit::Button retrieve_patch_button;
  toolkit::Button dismiss_patch_button;
  uilib::Group number;
  uilib::Group fields;
  uilib::Group buttons;
};

}  // namespace gui
