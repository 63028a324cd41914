/*
 * Checks the two files kept for a user: the preferences and a saved search. Preferences are read
 * through a lookup function, here backed by a map, and compared as file text or as a whole object.
 * A saved search is written, compared byte for byte and read back to an equal form. Further cases
 * show how much of a damaged or shortened file is still accepted.
 */
#include <gmock/gmock.h>

#include <map>

#include "gui/core/preferences.h"
#include "gui/core/saved_search.h"

namespace gui {
namespace {

// A key that is not in the map is reported as absent, so its preference takes the default.
Preferences preferences_from(const std::map<std::string, std::string>& resources) {
  return Preferences::read([&resources](const std::string& key) {
    return resources.contains(key) ? std::optional(resources.at(key)) : std::nullopt;
  });
}

TEST(Preferences, TheFileHasFourteenLines) {
  // The blank after 75 is ignored, "soon" falls back to 30 and the viewer type 2 becomes 1.
  // "(null)" counts as no command, the single backslash is doubled in the file, and the sort name
  // matches whatever its case.
  EXPECT_EQ(preferences_from({{"Averin.maxdocs", "75 "},
                              {"Averin.timeout", "soon"},
                              {"Averin.querymode", "1"},
                              {"Averin.psviewertype", "2"},
                              {"Averin.customtextviewer", "(null)"},
                              {"Averin.custompsviewer", "show \\"},
                              {"Averin.PromptForDoctype", "True"},
                              {"Averin.SortBy", "document ID"}})
                .file_text(),
            "Averin.maxdocs: 75\nAverin.timeout: 30\nAverin.querymode: 1\nAverin.fuzzyboolean: 0\n"
            "Averin.textviewertype: 0\nAverin.psviewertype: 1\nAverin.gifviewertype: 0\n"
            "Averin.customtextviewer: scribel $FILE\nAverin.custompsviewer: show \\\\\n"
            "Averin.customgifviewer: glimmer -l $FILE\nAverin.PromptForDoctype: 1\n"
            "Averin.SearchAllCollections: 0\nAverin.SortBy: Document id\nAverin.printer: lp\n");
  // An unknown sort name leaves the default in place.
  EXPECT_EQ(preferences_from({{"Averin.SortBy", "Title"}}), Preferences{});
}

TEST(Preferences, ACustomViewerServesOnlyItsKind) {
  // Only the text viewer is set to custom. A description is shown as text and gets that command,
  // while a picture has its own setting, still 0, and a frame gets none.
  const auto preferences = preferences_from({{"Averin.textviewertype", "1"}});
  EXPECT_EQ(preferences.viewer_command(DocumentForm::description), "scribel $FILE");
  EXPECT_EQ(preferences.viewer_command(DocumentForm::picture), std::nullopt);
  EXPECT_EQ(preferences.viewer_command(DocumentForm::frame), std::nullopt);
}

TEST(SavedSearch, HoldsTheWholeForm) {
  const std::string longest(120, 'x');
  // The top bit makes the selection negative in the file: 0x80000001 is written as -2147483647,
  // and reading must bring the same bits back.
  const Form form{"Support",
                  QueryMode::extended,
                  0x80000001,
                  {{{Join::both, longest, {"(all) entire doc", "all", 32}},
                    {Join::but_not, "> 19950101", {"(bugs) date", "bugs", 31}},
                    {Join::either, "", {"", "", 32}},
                    {Join::both, "", {"", "", 32}}}}};
  // The first row is written with -1 whatever its join. Blank rows keep their separators, and
  // reading stops at the first empty part, so their zone of 32 comes back as the default and not
  // from the file.
  const std::string text = "# search file version 1.0\nSupport\n1\n-2147483647\n-1\a" + longest +
                           "\a(all) entire doc\aall\a32\n2\a> 19950101\a(bugs) date\abugs\a31\n"
                           "1\a\a\a\a32\n0\a\a\a\a32\n";
  EXPECT_EQ(saved_search_text(form), text);
  EXPECT_EQ(parse_saved_search(text), form);
}

TEST(SavedSearch, IsReadOnlyAsFarAsItMatters) {
  // Text after the version number does no harm, since only the start of the line is compared.
  const std::string head = "# search file version 1.0 (more)\nSet\n";
  // The empty text hides the label, scope and zone behind it, so the zone is 32 and not 5. The
  // last line has a join out of range, but in basic mode it is never read.
  const auto basic = parse_saved_search(head + "0\n1\n-1\a\alabel\ascope\a5\n3\a");
  EXPECT_EQ(basic.value().rows[0], (QueryRow{.field = {.zone = 32}}));
  // Refused in turn for a missing row, a join of 3, three rows where extended mode needs four, and
  // another version.
  for (const auto& text : {head + "0\n1\n", head + "0\n1\n3\aword\n", head + "1\n1\n\a\n\a\n\a\n",
                           std::string("# search file version 1.1\nSet\n0\n1\n\a\n")}) {
    EXPECT_EQ(parse_saved_search(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace gui
