/*
 * Chooses the set of title and file names that the launcher runs with, and records in ~/.averinrc
 * which title was started last. The title is both shown and stored, so a changed title makes the
 * next start count as a first one. The file holds one title, so going from one edition to the
 * other counts as a first start again.
 */
#include "launcher/edition.h"

#include <unistd.h>

#include "platform/environment.h"
#include "platform/files.h"

namespace launcher {
namespace {

constexpr Edition product{.framelabel = "Averin V2.8.7",
                          .help_file = "averin.help",
                          .about_file = "averin.about",
                          .icon_image = "averin-icon.pbm",
                          .search_image = "averin-search.pbm",
                          .has_call_tracker = false};

constexpr Edition suite{.framelabel = "Vantle Norwick Tools V2.8.7",
                        .help_file = "norwick.help",
                        .about_file = "norwick.about",
                        .icon_image = "norwick-icon.pbm",
                        .search_image = "norwick-search.pbm",
                        .has_call_tracker = true};

}  // namespace

bool is_executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

const Edition& choose_edition(const std::vector<std::string>& arguments) {
  const auto home = platform::environment("AVERINHOME");
  const bool asked_for = arguments.size() > 1 && arguments[1] == "-norwick";
  // home is tested before it is used for the path. Both results are constants, so the reference
  // stays good until the program ends.
  return asked_for && home && is_executable(*home + "/bin/" + call_tracker_program) ? suite
                                                                                    : product;
}

bool note_first_start(const Edition& edition) {
  const auto home = platform::environment("HOME");
  // Without HOME there is nowhere to look or to write, so each start counts as the first.
  if (!home) return true;
  const auto path = *home + "/.averinrc";
  // A missing file reads as empty text and so counts as a first start. Only the beginning is
  // compared, so more text may follow the title.
  if (platform::read_file(path).value_or("").starts_with(edition.framelabel)) return false;
  // If this fails, the help opens once more.
  platform::write_file(path, edition.framelabel);
  return true;
}

}  // namespace launcher
