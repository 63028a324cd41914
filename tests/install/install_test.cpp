// An installation as a site makes and keeps it: laid down, set up as README.md says, and upgraded.
#include <gmock/gmock.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "mailer/requests/call_types.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/install/installing.h"
#include "tests/support/scratch.h"

namespace test {
namespace {

using testing::IsEmpty;
using testing::SizeIs;

// Installs this build, or small settings made for a test, into scratch folders and checks what
// lies there after a first installation, a repeated one and an upgrade. A setting that the site
// edited must stay as it is with the shipped text beside it under "_default", and one left alone
// must follow the new version. Staged runs keep the prefix as named but look for the files under
// the stage. The helpers further down turn the manual page and README.md into shell scripts, so
// that the last test can run the documented examples against an installation.
std::string source(const std::string& name) {
  return platform::read_file(SOURCE_FOLDER "/" + name).value();
}

// Reads the folder as the mailer does, so a stray file that it took for a template would raise the
// count.
std::size_t call_types_in(const std::string& directory) {
  return mailer::fill_in_menu(directory).value().call_types.size();
}

TEST(Installation, KeepsTheSettingsThatASiteEditedAndLaysTheNewDefaultBeside) {
  const struct {
    const char* installed;
    const char* shipped;
  } settings[] = {{"lib/templates/.pelmar.cf", "share/mailer/templates/.pelmar.cf"},
                  {"lib/templates/hardware.101", "share/mailer/templates/hardware.101"},
                  {"orvex/orvex.ezr", "share/orvex/orvex.ezr"}};
  // Never edited here, so it must get no "_default" even when its neighbours do.
  const std::string untouched = "lib/templates/software.102";
  ScratchDirectory site;
  ASSERT_TRUE(install(site.path()).succeeded());
  for (const auto& [installed, shipped] : settings) {
    EXPECT_EQ(site.read(installed), source(shipped)) << installed;
    EXPECT_FALSE(site.has(std::string(installed) + "_default")) << installed;
  }

  const std::string edit = "KTLDest: desk@example.com\n";
  // Puts one line before the shipped text, so that each setting differs from its default but still
  // holds all of it.
  for (const auto& [installed, shipped] : settings) site.write(installed, edit + source(shipped));
  const auto again = install(site.path());
  ASSERT_TRUE(again.succeeded()) << again.output;
  for (const auto& [installed, shipped] : settings) {
    EXPECT_EQ(site.read(installed), edit + source(shipped)) << installed;
    EXPECT_EQ(site.read(std::string(installed) + "_default"), source(shipped)) << installed;
  }
  EXPECT_FALSE(site.has(untouched + "_default"));
  EXPECT_EQ(call_types_in(site.path("lib/templates")),
            call_types_in(SOURCE_FOLDER "/share/mailer/templates"))
      << "a default beside a template is no template";
}

TEST(Installation, AnUpgradeReplacesTheSettingsThatTheSiteLeftAlone) {
  // Covers the four combinations of an edit by the site and a change in the new version.
  const struct {
    const char* name;
    bool edited_by_the_site;
    bool changed_by_the_new_version;
  } settings[] = {{"hardware.101", false, true},
                  {".pelmar.cf", false, true},
                  {"software.102", true, false},
                  {"software_update.102", true, true},
                  {"hardware_status.101", false, false}};
  const std::string edit = "KTLDest: desk@example.com\n";
  // A staged installation lies under the stage at the path of its prefix.
  for (const bool staged : {false, true}) {
    ScratchDirectory site;
    const std::string prefix = staged ? "/opt/averin" : site.path("averin");
    const std::string templates =
        staged ? "stage/opt/averin/lib/templates/" : "averin/lib/templates/";
    const std::string destdir = staged ? site.path("stage") : "";
    for (const auto& [name, edited, changed] : settings) {
      site.write(std::string("1/") + name, std::string("old ") + name + "\n");
      // A setting that does not change has the same text in both versions: software.102 is "old
      // software.102" in "1" and in "2".
      site.write(std::string("2/") + name, std::string(changed ? "new " : "old ") + name + "\n");
    }
    const auto first = install_settings(site, "1", prefix, destdir);
    ASSERT_TRUE(first.succeeded()) << first.output;
    for (const auto& [name, edited, changed] : settings) {
      // The edit has to come after the first installation, which lays down the text that later
      // tells an edited setting from one left alone.
      if (edited) site.write(templates + name, edit + site.read(templates + name));
    }

    const auto upgrade = install_settings(site, "2", prefix, destdir);
    ASSERT_TRUE(upgrade.succeeded()) << upgrade.output;
    for (const auto& [name, edited, changed] : settings) {
      const std::string path = templates + name;
      const std::string shipped = site.read(std::string("2/") + name);
      // An edited setting keeps the edit and the text of version 1, even where version 2 ships
      // another. One left alone has the text of version 2.
      EXPECT_EQ(site.read(path), edited ? edit + site.read(std::string("1/") + name) : shipped)
          << staged << " " << name;
      // The default is laid beside each edited setting, even software.102, whose shipped text did
      // not change. For the others nothing may be there to read.
      EXPECT_EQ(site.read(path + "_default"), edited ? shipped : "") << staged << " " << name;
      // The message must name the file where it really lies, under the stage if there is one, and
      // must come for edited settings alone.
      EXPECT_EQ(upgrade.output.find("Keeping: " + site.path(path)) != std::string::npos, edited)
          << staged << " " << name << "\n"
          << upgrade.output;
    }
  }
}

TEST(Installation, SaysNothingOfDefaultsWhenNothingDiffers) {
  ScratchDirectory site;
  // The first round fills an empty folder, and the second installs over files that are the same as
  // the shipped ones.
  for (int round = 0; round < 2; ++round) {
    const auto installed = install(site.path());
    ASSERT_TRUE(installed.succeeded()) << installed.output;
    EXPECT_THAT(installed.output, testing::Not(testing::HasSubstr("_default"))) << round;
    EXPECT_THAT(installed.output, testing::Not(testing::HasSubstr("Keeping"))) << round;
  }
}

TEST(Installation, KeepsTheSettingsThatAStagedInstallationHolds) {
  ScratchDirectory site;
  const std::string setting = "stage/opt/averin/lib/templates/.pelmar.cf";
  ASSERT_TRUE(install("/opt/averin", site.path("stage")).succeeded());
  site.write(setting, "KTLDest: desk@example.com\n");
  // The edited file lies under the stage and not at /opt/averin itself, so the installation has to
  // look for it below DESTDIR to keep it.
  ASSERT_TRUE(install("/opt/averin", site.path("stage")).succeeded());
  EXPECT_EQ(site.read(setting), "KTLDest: desk@example.com\n");
  EXPECT_TRUE(site.has(setting + "_default"));
}

// The paths of the files below an installation's folder, with `prefix` in the place of the folder.
std::set<std::string> files_below(const std::string& folder, const std::string& prefix) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // is_directory() follows links, so without the second test a link to a folder would be left
    // out. The iterator does not descend into such a link, which therefore counts as one entry.
    if (!entry.is_directory() || entry.is_symlink())
      files.insert(prefix + entry.path().string().substr(folder.size()));
  }
  return files;
}

// As a set, the lines compare without regard to their order.
std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

TEST(Installation, ListsEachFileThatItHoldsBelowThePrefix) {
  for (const bool staged : {false, true}) {
    ScratchDirectory site;
    const std::string prefix = staged ? "/opt/averin" : site.path("averin");
    const std::string root = staged ? "stage/opt/averin" : "averin";
    const std::string destdir = staged ? site.path("stage") : "";
    ASSERT_TRUE(install(prefix, destdir).succeeded());
    // Edited between the two installations, so that the second also lays down a "_default" file,
    // which the list must name too.
    site.write(root + "/lib/templates/.pelmar.cf", "KTLDest: desk@example.com\n");
    ASSERT_TRUE(install(prefix, destdir, listing_apart).succeeded());
    ASSERT_TRUE(site.has(root + "/lib/templates/.pelmar.cf_default"));
    const auto listed = lines_of(platform::read_file(list_apart).value());
    EXPECT_THAT(listed, testing::Contains(prefix + "/lib/settings.sha256")) << staged;
    // Equality works both ways: no file may be missing from the list, and the list may name none
    // that is not there. Listed paths begin with the prefix and leave out the stage.
    EXPECT_EQ(listed, files_below(site.path(root), prefix)) << staged;
  }
}

// An installer whose umask keeps others out still makes an installation that the server's user and
// every other user may read and run, as the folders of a fresh prefix are made for it.
TEST(Installation, IsForEveryUserWhateverTheInstallersUmask) {
  ScratchDirectory site;
  // Neither "opt" nor "averin" exists yet, so the installation has to make both under the strict
  // umask.
  const std::string prefix = site.path("opt/averin");
  // The umask has to be set in the process that becomes cmake. The "sh" after the script becomes
  // $0, so "$@" begins with cmake.
  std::vector<std::string> arguments = {"/bin/sh",    "-c",          "umask 077 && exec \"$@\"",
                                        "sh",         CMAKE_COMMAND, "--install",
                                        BUILD_FOLDER, "--prefix",    prefix};
  // The second pass installs over what the first one made, and the modes must hold after that as
  // well.
  for (int installation = 0; installation < 2; ++installation) {
    ASSERT_TRUE(
        platform::run_command({.arguments = arguments}, std::nullopt, platform::Output::captured)
            .succeeded());
  }
  namespace fs = std::filesystem;
  const auto shared = [](const fs::path& path, fs::perms wanted) {
    // All wanted bits must be set, and others may be set besides.
    return (fs::symlink_status(path).permissions() & wanted) == wanted;
  };
  constexpr auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // This is mode 0555 and the one above 0444. A folder needs the execute bits for others to enter
  // it.
  constexpr auto searchable =
      readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  std::vector<std::string> private_entries;
  // The iteration below yields neither the folder it starts from nor the parent, so these two are
  // checked here.
  for (const fs::path& folder : {fs::path(site.path("opt")), fs::path(prefix)}) {
    if (!shared(folder, searchable)) private_entries.push_back(folder.string());
  }
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    if (entry.is_symlink()) continue;
    if (!shared(entry.path(), entry.is_directory() ? searchable : readable))
      private_entries.push_back(entry.path().string());
  }
  EXPECT_THAT(private_entries, IsEmpty());
}

// A manual page's examples: each block between .EX and .EE, whose lines that begin with "$ " are
// commands, and whose other lines are what the commands print.
struct Example {
  // Kept without the "$ ", one to a line, so that a shell can run them as a script.
  std::string commands;
  std::string output;
};

// Turns the page's escapes into the characters a reader sees, so "a\-b" becomes "a-b".
std::string as_shown(std::string line) {
  const struct {
    std::string_view escape;
    char shown;
  } escapes[] = {{"\\e", '\\'}, {"\\-", '-'}};
  for (const auto& [escape, shown] : escapes) {
    // Goes on after the character just put in. Otherwise "\ee" would become "\e" and then be
    // replaced a second time.
    for (auto at = line.find(escape); at != line.npos; at = line.find(escape, at + 1)) {
      line.replace(at, escape.size(), 1, shown);
    }
  }
  return line;
}

std::vector<Example> examples_in(const std::string& page) {
  std::vector<Example> examples;
  std::istringstream lines(page);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == ".EX") examples.emplace_back();
    // True from .EX up to the .EE that ends the block. An example has therefore been added before
    // back() is used below.
    inside = line == ".EX" || (inside && line != ".EE");
    if (!inside || line == ".EX") continue;
    line = as_shown(line);
    auto& example = examples.back();
    line.starts_with("$ ") ? example.commands += line.substr(2) + "\n"
                           : example.output += line + "\n";
  }
  return examples;
}

// What README.md exports for its own installation, with the prefix it names replaced.
std::string readme_exports(const std::string& prefix) {
  const std::string readme = source("README.md");
  const auto start = readme.find("## Your own installation");
  // Cuts the section off at the next heading of its level. If none follows, npos less the start
  // still reaches past the end, and substr() takes the rest.
  std::istringstream lines(readme.substr(start, readme.find("\n## ", start + 1) - start));
  std::string exports;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("    export ")) continue;
    const std::string_view named = "/opt/averin";
    // Steps over the whole prefix just put in, since one that itself held "/opt/averin" would
    // otherwise be replaced without end.
    for (auto at = line.find(named); at != line.npos; at = line.find(named, at + prefix.size())) {
      line.replace(at, named.size(), prefix);
    }
    exports += line.substr(4) + "\n";
  }
  return exports;
}

TEST(Installation, GivesWhatTheSearchProgramsPageShowsInTheEnvironmentThatREADMESets) {
  ScratchDirectory site;
  const std::string prefix = site.path("averin");
  ASSERT_TRUE(install(prefix).succeeded());
  const auto exports = readme_exports(prefix);
  // The script below copies the sample into $AVERINHOME, which must therefore be set to this
  // installation.
  ASSERT_THAT(exports, testing::HasSubstr("AVERINHOME=" + prefix));
  const std::string directory = site.make_directory("work");
  // A shell of its own for each, with only what README.md tells the user to set.
  const auto in_a_fresh_shell = [&](const std::string& commands) {
    // "env -i" drops the variables of the test's own environment, so an example cannot pass thanks
    // to one that README.md does not mention. The exec sends errors to the same stream as the
    // output, and the comparison sees both.
    return platform::run_command(
        {.arguments = {"env", "-i", "HOME=" + site.path(), "PATH=/usr/bin:/bin", "sh", "-c",
                       exports + "exec 2>&1\n" + commands},
         .directory = directory},
        std::nullopt, platform::Output::captured);
  };
  // The sample's dates are its files' times, which version control does not keep.
  const auto laid_out = in_a_fresh_shell("sample=" SOURCE_FOLDER
                                         "/share/sample\n"
                                         R"(
    cp -r "$sample/text" "$sample/data" "$AVERINHOME"
    for file in "$AVERINHOME"/data/bugs/*; do
      touch -d "$(sed -n 's/^Date: //p' "$file") 12:00" "$file"
    done
    averin-admin index bugs
  )");
  ASSERT_TRUE(laid_out.succeeded()) << laid_out.output;

  const auto examples = examples_in(source("share/man/trawl.1"));
  // With no examples found, the loop below would pass without checking anything.
  ASSERT_THAT(examples, SizeIs(testing::Ge(5)));
  for (const auto& [commands, output] : examples) {
    // Each block has its own shell, but all share the work folder and the one indexed sample.
    EXPECT_EQ(in_a_fresh_shell(commands).output, output) << commands;
  }
}

}  // namespace
}  // namespace test
