// An installation as a site makes and keeps it: laid down, set up as README.md says, and upgraded.
#include <gmock/gmock.h>

#include "mailer/requests/call_types.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/scratch.h"

namespace test {
namespace {

using testing::IsEmpty;
using testing::SizeIs;

platform::CommandResult install(const std::string& prefix) {
  return platform::run_command(
      {.arguments = {CMAKE_COMMAND, "--install", BUILD_FOLDER, "--prefix", prefix}}, std::nullopt,
      platform::Output::captured);
}

std::string source(const std::string& name) {
  return platform::read_file(SOURCE_FOLDER "/" + name).value();
}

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
  const std::string untouched = "lib/templates/software.102";
  ScratchDirectory site;
  ASSERT_TRUE(install(site.path()).succeeded());
  for (const auto& [installed, shipped] : settings) {
    EXPECT_EQ(site.read(installed), source(shipped)) << installed;
    EXPECT_FALSE(site.has(std::string(installed) + "_default")) << installed;
  }

  const std::string edit = "KTLDest: desk@example.com\n";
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

}  // namespace
}  // namespace test
