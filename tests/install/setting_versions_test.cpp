// One setting through the versions of a site's life with it: what each installation says of it,
// what it leaves there, and that an installation with nothing to change writes nothing.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/install/installing.h"

namespace test {
namespace {

namespace fs = std::filesystem;

enum class SiteDoes { nothing, edit, delete_default, forget_offers, take_default_over };

// The first two members say what happens before an installation, the others what must hold after
// it. The order of the members matters, because the table fills them by position and the test's
// loop unpacks them by position.
struct Step {
  SiteDoes before;
  int version;
  std::vector<std::string> printed;  ///< Of the lines that name the setting, "S" standing for it.
  std::string setting;
  std::string beside;  ///< Empty when there is no default beside.
  bool writes;
};

std::string version(int number) { return "version " + std::to_string(number) + "\n"; }
// Unlike every text that version() makes, so an edited setting can't be mistaken for an installed
// one.
const std::string edited = "the site's own\n";

// Each file and folder of an installation with the marks that any writing there changes.
std::map<std::string, std::pair<ino_t, std::int64_t>> marks_of(const std::string& root) {
  std::map<std::string, std::pair<ino_t, std::int64_t>> marks;
  // The iterator yields what lies below the root, not the root itself. A file added to or removed
  // from the root still shows, as a key that one of two compared maps lacks.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    // A file replaced by another shows by its inode number, one written in place by its time. The
    // time is kept in nanoseconds because two installations may well fall into the same second.
    marks[entry.path()] = {status.st_ino,
                           status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
  }
  return marks;
}

std::vector<std::string> lines_naming(const std::string& output, const std::string& setting) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(setting);
    if (at == line.npos) continue;
    // The text after the name stays, which tells the two files apart: "- Installing:
    // <setting>_default" becomes "Installing: S_default".
    line.replace(at, setting.size(), "S");
    // At least the "S" is neither dash nor blank, so the search finds a position in each line that
    // gets here.
    lines.push_back(line.substr(line.find_first_not_of("- ")));
  }
  return lines;
}

void act(SiteDoes what, const ScratchDirectory& site, const std::string& setting) {
  const std::string beside = setting + "_default";
  // Two levels up from the setting: "averin/lib/templates/hardware.101" gives
  // "averin/lib/settings.sha256".
  const std::string list = fs::path(setting).parent_path().parent_path() / "settings.sha256";
  switch (what) {
    case SiteDoes::nothing:
      break;
    case SiteDoes::edit:
      site.write(setting, edited);
      break;
    case SiteDoes::delete_default:
      fs::remove(site.path(beside));
      break;
    case SiteDoes::forget_offers: {
      // The list as an installation from before "_default" lines left it.
      std::istringstream lines(site.read(list));
      std::string kept;
      for (std::string line; std::getline(lines, line);) {
        if (!line.ends_with("_default")) kept += line + "\n";
      }
      site.write(list, kept);
      break;
    }
    case SiteDoes::take_default_over:
      site.write(setting, site.read(beside));
      break;
  }
}

TEST(SettingVersions, ADefaultIsLaidBesideOnceForEachVersionThatDiffersFromTheSitesSetting) {
  // Each step starts from what the one before left on disk, so a step put in, taken out or moved
  // changes what the later ones must expect.
  const Step steps[] = {
      {SiteDoes::nothing, 1, {"Installing: S"}, version(1), "", true},
      {SiteDoes::edit, 1, {"Keeping: S", "Installing: S_default"}, edited, version(1), true},
      {SiteDoes::nothing, 1, {"Up-to-date: S"}, edited, version(1), false},
      {SiteDoes::delete_default, 1, {"Up-to-date: S"}, edited, "", false},
      {SiteDoes::nothing, 2, {"Keeping: S", "Installing: S_default"}, edited, version(2), true},
      {SiteDoes::nothing, 2, {"Up-to-date: S"}, edited, version(2), false},
      // Only the list learns what lies beside.
      {SiteDoes::forget_offers, 2, {"Up-to-date: S"}, edited, version(2), true},
      {SiteDoes::nothing, 2, {"Up-to-date: S"}, edited, version(2), false},
      {SiteDoes::take_default_over,
       3,
       {"Installing: S", "Removing: S_default"},
       version(3),
       "",
       true},
      {SiteDoes::nothing, 3, {"Up-to-date: S"}, version(3), "", false},
      {SiteDoes::edit, 3, {"Keeping: S", "Installing: S_default"}, edited, version(3), true},
  };
  // Both rounds begin with an empty directory. When staged, the prefix is "/opt/averin" while the
  // files are looked for under "stage/opt/averin", so the paths printed must be those below the
  // stage.
  for (const bool staged : {false, true}) {
    ScratchDirectory site;
    const std::string prefix = staged ? "/opt/averin" : site.path("averin");
    const std::string root = staged ? "stage/opt/averin" : "averin";
    const std::string destdir = staged ? site.path("stage") : "";
    const std::string setting = root + "/lib/templates/hardware.101";
    int step_number = 0;
    for (const auto& [before, number, printed, contents, beside, writes] : steps) {
      const std::string step = (staged ? "staged, step " : "step ") + std::to_string(++step_number);
      act(before, site, setting);
      site.write("version/hardware.101", version(number));
      // Taken after act(), so that the site's own changes don't count as the installation's.
      // Before the first installation there is no root, and iterating over it would throw; an
      // empty map stands for it.
      const auto marks = site.has(root) ? marks_of(site.path(root)) : decltype(marks_of("")){};
      const auto installed = install_settings(site, "version", prefix, destdir);
      ASSERT_TRUE(installed.succeeded()) << step << "\n" << installed.output;
      EXPECT_EQ(lines_naming(installed.output, site.path(setting)), printed) << step << "\n"
                                                                             << installed.output;
      EXPECT_EQ(site.read(setting), contents) << step;
      EXPECT_EQ(site.read(setting + "_default"), beside) << step;
      // An empty text doesn't tell a missing file from an empty one, so the file's existence is
      // compared as well.
      EXPECT_EQ(site.has(setting + "_default"), !beside.empty()) << step;
      EXPECT_EQ(marks_of(site.path(root)) != marks, writes) << step;
    }
  }
}

}  // namespace
}  // namespace test
