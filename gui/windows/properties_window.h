// The properties window: three panels of settings, of which one is shown at a time.
#pragma once

#include <array>

#include "gui/core/preferences.h"
#include "gui/windows/layout.h"
#include "platform/toolkit/sliders.h"

namespace gui {

/// A panel of settings above its three buttons.
struct PropertiesPanel {
  // Copying is ruled out, and moving with it: items of the derived panels have callbacks that hold
  // the address of their owner, and groups are built from the addresses of members. A copy's
  // callbacks would still act on the first object.
  PropertiesPanel(const PropertiesPanel&) = delete;
  PropertiesPanel& operator=(const PropertiesPanel&) = delete;
  virtual ~PropertiesPanel() = default;

  /// Between this panel's items and its share of the settings.
  virtual void show(const Preferences& preferences) = 0;
  // Overwrites the fields that belong to this panel and leaves the others as they are.
  virtual void read_into(Preferences& preferences) const = 0;

  toolkit::Panel panel;

 protected:
  // The panel starts hidden, and PropertiesWindow::show_category() decides which one is seen.
  PropertiesPanel(toolkit::Frame& frame, const char* name)
      : panel(frame, {.shown = false, .help_key = layout::help(name)}) {}
};

// The buttons are built before the group that places them.
struct PropertiesButtons {
  /// The names are those of the three buttons.
  PropertiesButtons(toolkit::Panel& panel, const toolkit::Shape& settings,
                    const std::array<const char*, 3>& names);

  toolkit::Button apply;
  toolkit::Button reset;
  toolkit::Button defaults;
  uilib::Group group;
};

/// A slider with its value written beside it.
struct NumberSlider {
  NumberSlider(toolkit::Panel& panel, const char* label, const char* name, int minimum,
               int maximum);
  // Use this rather than slider.set_value(), so that the number beside the slider changes too.
  void set_value(int value);

  toolkit::Slider slider;
  toolkit::TextField number;
  uilib::Group group;
};

struct SearchProperties final : PropertiesPanel {
  explicit SearchProperties(toolkit::Frame& frame);
  void show(const Preferences& preferences) override;
  void read_into(Preferences& preferences) const override;

  // The order of the members matters: settings takes the addresses of the items above it, and
  // buttons is placed by the shape of settings. The other two panels are built in the same way.
  NumberSlider maxdocs;
  NumberSlider timeout;
  toolkit::Choice collections_setup;  ///< The query mode.
  toolkit::Choice fuzzylogic;
  uilib::Group settings;
  PropertiesButtons buttons;
};

struct ViewerItems {
  ViewerItems(toolkit::Panel& panel, const char* label, const std::string& kind);
  void show(const ViewerChoice& viewer);
  // The command is returned even when "Default" is chosen, so a command typed earlier is kept: the
  // result can be {false, "xv"}.
  ViewerChoice read() const { return {setting.value() != 0, command.text()}; }

  toolkit::Choice setting;
  toolkit::TextField command;
  uilib::Group group;
};

struct ViewerProperties final : PropertiesPanel {
  explicit ViewerProperties(toolkit::Frame& frame);
  void show(const Preferences& preferences) override;
  void read_into(Preferences& preferences) const override;

  ViewerItems text;
  ViewerItems postscript;
  ViewerItems picture;
  uilib::Group settings;
  PropertiesButtons buttons;
};

struct OtherProperties final : PropertiesPanel {
  explicit OtherProperties(toolkit::Frame& frame);
  void show(const Preferences& preferences) override;
  void read_into(Preferences& preferences) const override;

  toolkit::Choice autodisplay;
  toolkit::Choice selectall;
  toolkit::Choice sortby;
  toolkit::TextField printer;
  uilib::Group settings;
  PropertiesButtons buttons;
};

struct PropertiesWindow {
  explicit PropertiesWindow(toolkit::Frame& owner);

  // The order must match the labels of props_choice, "Search", "Viewer", "Other", because
  // show_category() uses the chosen index here. The pointers are to members of this window and are
  // good only as long as it lives.
  std::array<PropertiesPanel*, 3> categories() { return {&search, &viewer, &other}; }
  void show_category(int index);

  // The select panel and the three category panels are all built in this frame, so it has to be
  // declared before them.
  toolkit::Frame frame;
  toolkit::Panel props_select_panel;
  toolkit::Choice props_choice;
  SearchProperties search;
  ViewerProperties viewer;
  OtherProperties other;
};

}  // namespace gui
