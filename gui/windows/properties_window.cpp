/*
 * Builds the properties window and carries settings between its items and a Preferences object.
 * Each of the three panels stacks its settings in a column, puts a row of three buttons below, and
 * has a pair of methods: show() fills the items from the preferences and read_into() copies them
 * back. The pair must name the same fields, or a setting would be shown and then lost. Choices are
 * stored by the index of their entry, so the order of the labels is part of the meaning. The
 * window shows one panel at a time and fits its frame to it.
 */
#include "gui/windows/properties_window.h"

namespace gui {
namespace {

using namespace layout;
using toolkit::Frame;
using toolkit::Panel;

constexpr int slider_length = 160;

// The three panels share this, so that their settings line up in the same way.
uilib::GroupOptions settings_column(const Panel& panel, std::vector<toolkit::Placeable*> members) {
  return column(std::move(members), uilib::ColumnAlign::values, gap, {&panel});
}

}  // namespace

// The row is placed from the shape of settings, which must therefore be laid out already. The
// names are matched by position alone: Apply, Reset, Defaults.
PropertiesButtons::PropertiesButtons(Panel& panel, const toolkit::Shape& settings,
                                     const std::array<const char*, 3>& names)
    : apply(panel, button("Apply", names[0])),
      reset(panel, button("Reset", names[1])),
      defaults(panel, button("Defaults", names[2])),
      group(row({&apply, &reset, &defaults}, 3 * gap, centred_below(settings, {0, 2 * gap}))) {
  panel.set_default_button(apply);
}

// The callback holds this, so the object must stay where it was built. It writes to number, which
// is built after slider, so it must not run before the constructor is done.
NumberSlider::NumberSlider(Panel& panel, const char* label, const char* name, int minimum,
                           int maximum)
    : slider(panel, {.label = platform::translate(label),
                     .help_key = help(name),
                     .minimum = minimum,
                     .maximum = maximum,
                     .length = slider_length,
                     .on_move = [this](int value) { number.set_text(std::to_string(value)); }}),
      number(panel, {.columns = 4, .read_only = true}),
      group(row({&slider, &number}, gap)) {}

// The text is written here too, so that it is right whether or not the slider reports a value set
// by the program through on_move. After set_value(40) the field reads "40".
void NumberSlider::set_value(int value) {
  slider.set_value(value);
  number.set_text(std::to_string(value));
}

SearchProperties::SearchProperties(Frame& frame)
    : PropertiesPanel(frame, "search_props_panel"),
      maxdocs(panel, "Maximum documents to retrieve:", "maxdocs_field", fewest_documents,
              most_documents),
      timeout(panel, "Search timeout (seconds):", "timeout", shortest_time_out, longest_time_out),
      collections_setup(panel, choice("Query mode:", {"Basic", "Extended"}, "collections_setup")),
      fuzzylogic(panel, choice("Fuzzy Boolean Searching:", {"Off", "On"}, "fuzzylogic")),
      settings(settings_column(panel,
                               {&maxdocs.group, &timeout.group, &collections_setup, &fuzzylogic})),
      buttons(panel, settings,
              {"apply_defaults_button", "reset_search_defaults_button", "search_defaults_button"}) {
}

void SearchProperties::show(const Preferences& preferences) {
  maxdocs.set_value(preferences.MaxDocs);
  timeout.set_value(preferences.TimeOut);
  // The enumerator's value is used as the entry's index, so "Basic" and "Extended" must stand in
  // the order of QueryMode. read_into() casts the same way back.
  collections_setup.set_value(static_cast<int>(preferences.search_mode));
  fuzzylogic.set_value(preferences.fuzzyLogic);
}

// Only this panel's four fields are written, so several panels can be read into one Preferences
// object, one after the other.
void SearchProperties::read_into(Preferences& preferences) const {
  // The sliders are read, not the number fields, which are read-only copies of them in text.
  preferences.MaxDocs = maxdocs.slider.value();
  preferences.TimeOut = timeout.slider.value();
  preferences.search_mode = static_cast<QueryMode>(collections_setup.value());
  preferences.fuzzyLogic = fuzzylogic.value() != 0;
}

// The names are put together from kind: "ps" gives "psviewer_setting" and "psviewer_field".
ViewerItems::ViewerItems(Panel& panel, const char* label, const std::string& kind)
    : setting(panel, choice(label, {"Default", "Custom"}, kind + "viewer_setting")),
      command(panel, field("", {20, 80}, kind + "viewer_field")),
      group(row({&setting, &command}, gap)) {
  // Entry 1 is "Custom"; the command can be edited only then.
  setting.set_on_choice([this](int custom) { command.set_active(custom != 0); });
}

void ViewerItems::show(const ViewerChoice& viewer) {
  setting.set_value(viewer.custom);
  command.set_text(viewer.command);
  // Set here as well as in the callback, so that the field's state doesn't depend on whether
  // set_value() triggers that. The command is filled in even for "Default", so it is there when
  // the user switches to "Custom".
  command.set_active(viewer.custom);
}

ViewerProperties::ViewerProperties(Frame& frame)
    : PropertiesPanel(frame, "viewer_props_panel"),
      text(panel, "Text viewer:", "text"),
      postscript(panel, "PostScript viewer:", "ps"),
      picture(panel, "Picture (GIF) viewer:", "gif"),
      settings(settings_column(panel, {&text.group, &postscript.group, &picture.group})),
      buttons(panel, settings,
              {"apply_defaults_button1", "reset_viewer_props_button", "viewer_defaults_button"}) {}

void ViewerProperties::show(const Preferences& preferences) {
  text.show(preferences.text_viewer);
  postscript.show(preferences.postscript_viewer);
  picture.show(preferences.picture_viewer);
}

void ViewerProperties::read_into(Preferences& preferences) const {
  preferences.text_viewer = text.read();
  preferences.postscript_viewer = postscript.read();
  preferences.picture_viewer = picture.read();
}

OtherProperties::OtherProperties(Frame& frame)
    : PropertiesPanel(frame, ""),
      autodisplay(panel, choice("Prompt for document type?", {"Always", "Display best quality"})),
      selectall(panel, choice("Default search in:", {"Selected collections", "All collections"})),
      sortby(panel, choice("Default sort by:", {sort_labels.begin(), sort_labels.end()})),
      printer(panel, field("Printer:", {15, 30}, "printer")),
      settings(settings_column(panel, {&autodisplay, &selectall, &sortby, &printer})),
      buttons(panel, settings,
              {"apply_defaults_button2", "reset_misc_props_button", "viewer_defaults_button1"}) {}

void OtherProperties::show(const Preferences& preferences) {
  // The value runs against the question in the label: false is entry 0, "Always" prompt, and true
  // is entry 1, "Display best quality".
  autodisplay.set_value(preferences.autoDisplay);
  selectall.set_value(preferences.searchAllCollections);
  // As with the query mode, sort_labels must be in the order of SortKey, since the index is cast
  // both ways.
  sortby.set_value(static_cast<int>(preferences.sortBy));
  printer.set_text(preferences.DefaultPrinter);
}

void OtherProperties::read_into(Preferences& preferences) const {
  preferences.autoDisplay = autodisplay.value() != 0;
  preferences.searchAllCollections = selectall.value() != 0;
  preferences.sortBy = static_cast<SortKey>(sortby.value());
  preferences.DefaultPrinter = printer.text();
}

PropertiesWindow::PropertiesWindow(Frame& owner)
    : frame(owner, {.title = titled("%s (props)"), .pinned = true}),
      props_select_panel(frame, {.border = true, .help_key = help("props_select_panel")}),
      props_choice(props_select_panel,
                   stack("Category:", {"Search", "Viewer", "Other"}, "props_choice")),
      search(frame),
      viewer(frame),
      other(frame) {
  props_choice.move_to({margin, margin});
  props_choice.set_on_choice([this](int index) { show_category(index); });
  props_select_panel.fit();
  // The panels are built hidden, so this call brings up the first one. It comes last because it
  // needs all three panels.
  show_category(0);
}

void PropertiesWindow::show_category(int index) {
  // An index outside 0 to 2 makes at() throw before any panel has changed.
  PropertiesPanel* chosen = categories().at(index);
  // Index 1 hides search and other and shows viewer.
  for (PropertiesPanel* category : categories()) category->panel.set_shown(category == chosen);
  fit_around(frame, chosen->panel);
}

}  // namespace gui
