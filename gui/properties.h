// The user's settings on their way between the file, the properties window and the program.
#pragma once

#include "gui/search_form.h"
#include "gui/windows/properties_window.h"

namespace gui {

class Properties {
 public:
  Properties(Context& context, SearchForm& form);

  /// Reads the user's file and puts its settings into effect.
  void load_defaults();

 private:
  void attach(PropertiesPanel& category, PropertiesButtons& buttons);
  void apply_defaults_props();
  void keep_maxdocs_in_range(Preferences& preferences);
  void save() const;
  void say(const char* text);

  Context& context_;
  SearchForm& form_;
  PropertiesWindow window_;
};

}  // namespace gui
