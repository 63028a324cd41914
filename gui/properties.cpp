/*
 * Carries settings between the user's file, the panels of the properties window and the running
 * program. Loading and the apply buttons both end in apply_defaults_props, which reads the panels,
 * corrects what they hold and replaces context_.preferences. The panels must therefore be filled
 * before it runs, and save must come after it, because save writes context_.preferences and not
 * the panels.
 */
#include "gui/properties.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "uilib/footer.h"

namespace gui {
namespace {

using platform::translate;

std::string usual_printer() {
  return platform::environment("PRINTER").value_or(Preferences().DefaultPrinter);
}

// LPDEST wins, then the spooler's default, then the built-in name. PRINTER is not read here; it
// counts in usual_printer.
std::string printer_at_start() {
  if (const auto destination = platform::environment("LPDEST")) return *destination;
  const auto printer = platform::spooler_default_printer();
  return printer.empty() ? Preferences().DefaultPrinter : printer;
}

}  // namespace

Properties::Properties(Context& context, SearchForm& form)
    : context_(context), form_(form), window_(context.window.frame) {
  window_.other.printer.set_text(printer_at_start());
  attach(window_.search, window_.search.buttons);
  attach(window_.viewer, window_.viewer.buttons);
  attach(window_.other, window_.other.buttons);
  // A saved search brings its own mode, which is not stored.
  form_.on_mode_change = [this](QueryMode mode) {
    // Only the panel follows the form here. context_.preferences keeps its old mode until the next
    // apply reads the panel.
    window_.search.collections_setup.set_value(static_cast<int>(mode));
  };
  context_.window.props_button.set_on_press([this] {
    say("");
    window_.frame.set_pinned(true);
    uilib::show_centred(context_.window.frame, window_.frame);
  });
}

void Properties::load_defaults() {
  auto& resources = toolkit::defaults();
  if (const auto path = preferences_path()) resources.merge_file(*path);
  const auto stored =
      Preferences::read([&](const std::string& key) { return resources.find(key); });
  // The panels come first because the next call reads its values from them, not from `stored`.
  for (PropertiesPanel* category : window_.categories()) category->show(stored);
  apply_defaults_props();
}

// Reset and defaults refill just the panel they belong to and change nothing in effect until apply
// is pressed.
void Properties::attach(PropertiesPanel& category, PropertiesButtons& buttons) {
  buttons.apply.set_on_press([this] {
    apply_defaults_props();
    save();
  });
  buttons.reset.set_on_press([this, &category] {
    category.show(context_.preferences);
    say("Properties reset (press \"apply\" to take effect)");
  });
  buttons.defaults.set_on_press([this, &category] {
    // Every member not named here takes the default that Preferences itself gives it.
    category.show({.DefaultPrinter = usual_printer()});
    say("Properties set to defaults (press \"apply\" to take effect)");
  });
}

// Takes all three categories, whichever one's button was pressed.
void Properties::apply_defaults_props() {
  Preferences chosen;
  for (PropertiesPanel* category : window_.categories()) category->read_into(chosen);
  say("Properties set.");
  keep_maxdocs_in_range(chosen);
  if (chosen.DefaultPrinter.empty()) chosen.DefaultPrinter = usual_printer();
  // Shown again so that the panels display the corrected values, such as a clamped maximum or a
  // filled-in printer.
  for (PropertiesPanel* category : window_.categories()) category->show(chosen);

  // The exchange must precede the calls below: clear_search reads searchAllCollections from
  // context_.preferences.
  const Preferences before = std::exchange(context_.preferences, chosen);
  // Without any time at all no call could succeed.
  context_.connection.set_time_out(std::chrono::seconds(std::max(chosen.TimeOut, 1)));
  form_.set_mode(chosen.search_mode);
  // Done only on a real change, since clearing also discards the query rows and the listed hits.
  if (chosen.searchAllCollections != before.searchAllCollections) form_.clear_search();
}

// With the bounds the messages name, 10 becomes 20 and 900 becomes 500, each with its own message;
// 20 and 500 themselves pass silently.
void Properties::keep_maxdocs_in_range(Preferences& preferences) {
  const int wanted = preferences.MaxDocs;
  preferences.MaxDocs = std::clamp(wanted, fewest_documents, most_documents);
  if (wanted == preferences.MaxDocs) return;
  uilib::flash(window_.frame, translate(wanted < fewest_documents
                                            ? "Maximum documents must be at least 20!"
                                            : "Maximum number of documents allowed is 500!"));
}

// A file that cannot be written is passed over: the settings still hold for this run.
void Properties::save() const {
  if (const auto path = preferences_path()) {
    platform::write_file(*path, context_.preferences.file_text());
  }
}

void Properties::say(const char* text) { window_.frame.set_left_footer(translate(text)); }

}  // namespace gui
