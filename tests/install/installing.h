// Installations that tests make: the whole of this build, or settings of their own.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/scratch.h"

namespace test {

/// Installs this build under `prefix`, and with a `destdir` under that.
inline platform::CommandResult install(const std::string& prefix, const std::string& destdir = "",
                                       std::vector<std::string> options = {}) {
  std::vector<std::string> arguments = {CMAKE_COMMAND, "--install", BUILD_FOLDER, "--prefix",
                                        prefix};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return platform::run_command({.arguments = arguments, .environment = {"DESTDIR=" + destdir}},
                               std::nullopt, platform::Output::captured);
}

/// Each installation writes the list of the files that it installed in the build folder. Named
/// by the one component that holds them all, it is a file of its own, which others leave alone.
inline const std::vector<std::string> listing_apart = {"--component", "Unspecified"};
inline const std::string list_apart = BUILD_FOLDER "/install_manifest_Unspecified.txt";

/// Lays down the files of the folder `version` of `site` as the settings of one version in `folder`
/// below the prefix, as an installation's script lays down each setting.
inline platform::CommandResult install_settings(const ScratchDirectory& site,
                                                const std::string& version,
                                                const std::string& prefix,
                                                const std::string& destdir = "",
                                                const std::string& folder = "lib/templates") {
  std::string script = "include(" SOURCE_FOLDER "/cmake/install_setting.cmake)\n";
  for (const auto& name : site.list(version)) {
    script +=
        "install_setting(" + site.path(version + "/" + name) + " " + prefix + " " + folder + ")\n";
  }
  site.write(version + ".cmake", script);
  return platform::run_command({.arguments = {CMAKE_COMMAND, "-P", site.path(version + ".cmake")},
                                .environment = {"DESTDIR=" + destdir}},
                               std::nullopt, platform::Output::captured);
}

}  // namespace test
