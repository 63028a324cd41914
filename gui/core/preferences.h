// The user's settings, kept in ~/.AverinDefaults.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "gui/core/document_forms.h"
#include "gui/core/form.h"
#include "gui/core/results.h"

namespace gui {

inline constexpr int fewest_documents = 20;
inline constexpr int most_documents = 500;
inline constexpr int shortest_time_out = 30;
inline constexpr int longest_time_out = 200;

/// In the order of `SortKey`.
inline constexpr std::array sort_labels{"Relevance", "Date", "Collection", "Document id",
                                        "Synopsis"};

struct ViewerChoice {
  bool custom = false;
  std::string command;  ///< "$FILE" marks where the document's file goes.

  bool operator==(const ViewerChoice&) const = default;
};

struct Preferences {
  /// Gives the value of a resource such as "Averin.maxdocs".
  using Lookup = std::function<std::optional<std::string>(const std::string& key)>;

  int MaxDocs = fewest_documents;   ///< The most hits listed.
  int TimeOut = shortest_time_out;  ///< Of every call to the server, in seconds.
  QueryMode search_mode = QueryMode::basic;
  bool fuzzyLogic = false;
  ViewerChoice text_viewer{.command = "scribel $FILE"};
  ViewerChoice postscript_viewer{.command = "plenar $FILE"};
  ViewerChoice picture_viewer{.command = "glimmer -l $FILE"};
  bool autoDisplay = true;            ///< Show a document's best form without asking.
  bool searchAllCollections = false;  ///< A cleared form has every collection checked.
  SortKey sortBy = SortKey::relevance;
  std::string DefaultPrinter = "lp";

  /// What is absent or makes no sense keeps its value from above.
  static Preferences read(const Lookup& lookup);
  std::string file_text() const;

  /// The user's own command for this form; nothing for the suite's viewer.
  std::optional<std::string> viewer_command(DocumentForm form) const;

  bool operator==(const Preferences&) const = default;
};

/// Nothing for a user without a home directory.
std::optional<std::string> preferences_path();

}  // namespace gui
