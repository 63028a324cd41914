// The viewer's popups: what stands in them, and where.
#pragma once

#include "platform/toolkit/buttons.h"
#include "platform/toolkit/choices.h"
#include "platform/toolkit/fields.h"
#include "platform/toolkit/sliders.h"
#include "platform/toolkit/text_view.h"
#include "uilib/group.h"
#include "uilib/popups.h"
#include "viewer/postscript/properties.h"

namespace viewer {

// The popup holds its frame, panel, widgets and groups by value, so they live and die with this
// object. The constructor takes the owning frame by reference and is explicit, so a Frame never
// turns into a popup by implicit conversion.
struct tessel_email_objects {
  explicit tessel_email_objects(toolkit::Frame& owner);

  // Members are built in declaration order and destroyed in reverse, so the frame exists before
  // the panel and widgets and outlasts them. Keep it first.
  toolkit::Frame email;
  toolkit::Panel controls;
  toolkit::Button email_deliver_button;
  toolkit::Button email_cancel_button;
  uilib::Group mail_group1;
  toolkit::TextField emailto_field;
  toolkit::TextField emailsubject_field;
  toolkit::TextField emailcc_field;
  uilib::Group mail_group2;
  uilib::Group email_all_group;
  toolkit::TextView email_text;
};

struct tessel_props_objects {
  explicit tessel_props_objects(toolkit::Frame& owner);

  // Returns a separate Properties by value; being const, it can be called on a popup that the
  // caller may not change.
  Properties read() const;
  void display(const Properties& properties);

  toolkit::Frame props;
  toolkit::Panel controls;
  toolkit::Choice pagesize;
  uilib::Group size_grp;
  toolkit::Choice dpi;
  toolkit::CheckBoxes antialias;
  uilib::Group dpi_grp;
  toolkit::Choice orient;
  toolkit::Slider timeout;
  toolkit::CheckBoxes method;
  uilib::Group orient_grp;
  toolkit::Button apply_props_button;
  toolkit::Button reset_props_button;
  toolkit::Button default_props_button;
  uilib::Group ops_grp;
  uilib::Group props_all_group;
};

struct tessel_print_objects {
  // The order matters: pages() casts the choice's number straight to this type, so all is 0,
  // this_page 1 and range 2.
  enum class Pages { all, this_page, range };
  static constexpr int printer_name_limit = 15;

  explicit tessel_print_objects(toolkit::Frame& owner);

  // Here range is the Choice member, not the enumerator, which needs Pages::range. A value of 2
  // gives Pages::range; the cast does no range check, so a number outside 0 to 2 would match no
  // enumerator.
  Pages pages() const { return static_cast<Pages>(range.value()); }
  /// Only PostScript has pages to choose from.
  void offer_pages(bool offered);

  toolkit::Frame print;
  toolkit::Panel controls;
  toolkit::Choice range;
  uilib::Group print_group1;
  toolkit::TextField from_field;
  toolkit::TextField to_field;
  uilib::Group print_group2;
  toolkit::TextField printer_field;
  uilib::Group print_group3;
  toolkit::Button do_print_button;
  uilib::Group print_group4;
  uilib::Group print_all_group;
};

/// No command opens this one.
struct tessel_finder_objects {
  explicit tessel_finder_objects(toolkit::Frame& owner);

  // Declared first, so it is destroyed last, after the text field, buttons and group.
  toolkit::Frame finder;
  toolkit::Panel controls;
  toolkit::TextField searchtxt;
  toolkit::Button findforward_button;
  toolkit::Button findbackward_button;
  uilib::Group buttons;
};

}  // namespace viewer
