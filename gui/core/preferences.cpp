// The file is in the syntax of X resources, one "Averin.key: value" to a line.
#include "gui/core/preferences.h"

#include <algorithm>
#include <sstream>

#include "platform/environment.h"
#include "platform/text.h"
#include "platform/translate.h"

namespace gui {
namespace {

// Typed access to the settings. Each getter goes through text(), so the words that stand for a
// missing value count as absent for numbers and flags too.
class Resources {
 public:
  // Only a reference is kept, so the lookup has to outlive this object.
  explicit Resources(const Preferences::Lookup& lookup) : lookup_(lookup) {}

  // Older programs wrote these two words for a text that they did not have.
  std::string text(const char* key, const std::string& fallback) const {
    const auto value = lookup_(std::string("Averin.") + key);
    return !value || value == "NULL" || value == "(null)" ? fallback : *value;
  }

  int integer(const char* key, int fallback) const {
    int value = 0;
    // A leading number is enough: "45 docs" gives 45. Text without one, or a number too large for
    // int, fails the extraction and gives the fallback.
    return std::istringstream(text(key, "")) >> value ? value : fallback;
  }

  bool flag(const char* key) const {
    const auto is = [word = text(key, "")](const char* truth) {
      return platform::compare_ignoring_case(word, truth) == 0;
    };
    // Any number but 0 is true, and so are the three words in any case. An absent key is false,
    // whatever the default of the field it feeds.
    return integer(key, 0) != 0 || std::ranges::any_of(std::array{"true", "yes", "on"}, is);
  }

  void read(ViewerChoice& viewer, const char* type_key, const char* command_key) const {
    // The command already in the viewer is the fallback, so it must hold its default before this
    // call.
    viewer = {flag(type_key), text(command_key, viewer.command)};
  }

 private:
  const Preferences::Lookup& lookup_;
};

SortKey sort_key_named(const std::string& name) {
  const auto found = std::ranges::find_if(sort_labels, [&name](const char* label) {
    // Labels are compared in translation because file_text() writes them so; a name that matches
    // none gives relevance.
    return platform::compare_ignoring_case(platform::translate(label), name) == 0;
  });
  return found == sort_labels.end() ? SortKey::relevance
                                    : static_cast<SortKey>(found - sort_labels.begin());
}

// A lone backslash would be read as an escape, or join two lines.
std::string escaped(const std::string& text) {
  std::string result;
  // Nothing in read() undoes the doubling, so the lookup has to deliver values with their escapes
  // resolved.
  for (const char c : text) result.append(c == '\\' ? 2 : 1, c);
  return result;
}

}  // namespace

Preferences Preferences::read(const Lookup& lookup) {
  const Resources resources(lookup);
  // Starts from the defaults in the class, which then serve as fallbacks.
  Preferences read;
  read.MaxDocs = resources.integer("maxdocs", read.MaxDocs);
  read.TimeOut = resources.integer("timeout", read.TimeOut);
  read.search_mode = resources.flag("querymode") ? QueryMode::extended : QueryMode::basic;
  read.fuzzyLogic = resources.flag("fuzzyboolean");
  resources.read(read.text_viewer, "textviewertype", "customtextviewer");
  resources.read(read.postscript_viewer, "psviewertype", "custompsviewer");
  resources.read(read.picture_viewer, "gifviewertype", "customgifviewer");
  // The key has the opposite sense of the field. An absent key reads as false and so leaves
  // autoDisplay on.
  read.autoDisplay = !resources.flag("PromptForDoctype");
  read.searchAllCollections = resources.flag("SearchAllCollections");
  read.sortBy = sort_key_named(resources.text("SortBy", ""));
  read.DefaultPrinter = resources.text("printer", read.DefaultPrinter);
  return read;
}

// The keys have to match those in read(), or a setting is lost on the way through the file. Flags
// are streamed as 0 or 1, which flag() understands.
std::string Preferences::file_text() const {
  std::ostringstream text;
  const auto line = [&text](const char* key, const auto& value) {
    text << "Averin." << key << ": " << value << '\n';
  };
  line("maxdocs", MaxDocs);
  line("timeout", TimeOut);
  line("querymode", search_mode == QueryMode::extended);
  line("fuzzyboolean", fuzzyLogic);
  line("textviewertype", text_viewer.custom);
  line("psviewertype", postscript_viewer.custom);
  line("gifviewertype", picture_viewer.custom);
  line("customtextviewer", escaped(text_viewer.command));
  line("custompsviewer", escaped(postscript_viewer.command));
  line("customgifviewer", escaped(picture_viewer.command));
  line("PromptForDoctype", !autoDisplay);
  line("SearchAllCollections", searchAllCollections);
  // The enumerator's value is the index, so sort_labels and SortKey must keep the same order.
  line("SortBy", platform::translate(sort_labels[static_cast<int>(sortBy)]));
  line("printer", escaped(DefaultPrinter));
  return text.str();
}

std::optional<std::string> Preferences::viewer_command(DocumentForm form) const {
  // Nothing comes back here for a form that cannot be shown, and below for one left to the suite's
  // viewer; can_be_displayed tells the two apart.
  if (!can_be_displayed(form)) return std::nullopt;
  const auto& viewer = form == DocumentForm::postscript ? postscript_viewer
                       : form == DocumentForm::picture  ? picture_viewer
                                                        : text_viewer;
  // The command "default" counts as no choice, even with the custom flag set.
  if (!viewer.custom || viewer.command == "default") return std::nullopt;
  return viewer.command;
}

std::optional<std::string> preferences_path() {
  const auto home = platform::environment("HOME");
  if (!home) return std::nullopt;
  return *home + "/.AverinDefaults";
}

}  // namespace gui
