/*
 * Runs the built launcher as a process of its own on a test desktop and checks it from outside, by
 * its windows, footer, exit code and files. The fixture gives each test its own home and
 * installation directories, and start() hands them over in the environment. The installation
 * begins with no programs in "bin", so a test writes a script there for each tool it wants. The
 * launcher runs alongside the test, so changes in its state are awaited with eventually().
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "platform/files.h"
#include "tests/support/display/desktop.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Arguments = std::vector<std::string>;

// These must equal the titles in launcher/edition.cpp: they are used to find the windows and to
// check .averinrc.
constexpr char product[] = "Averin V2.8.7";
constexpr char suite[] = "Vantle Norwick Tools V2.8.7";

// The installation has the real texts and images, and whatever tools a test gives it.
class Launcher : public testing::Test {
 protected:
  Launcher() { std::filesystem::create_directory_symlink(built("lib"), installation.path("lib")); }

  // The default for PELMARHOME is the build directory, which has the real mailer; tests pass
  // home.path() for a place that has none.
  Program start(Arguments arguments = {}, const std::string& pelmarhome = built()) {
    // The program's name goes in front, so a test's first argument is the one in which "-norwick"
    // counts.
    arguments.insert(arguments.begin(), built("bin/overview"));
    return desktop.start({.arguments = arguments,
                          .environment = {"HOME=" + home.path(), "PELMARHOME=" + pelmarhome,
                                          "AVERINHOME=" + installation.path()}});
  }

  ScratchDirectory home;
  ScratchDirectory installation;
  // Declared last and so destroyed first, before the two directories that its programs use.
  Desktop desktop;
};

TEST_F(Launcher, OpensItsHelpAtTheFirstStartOnly) {
  const auto help_title = std::string(product) + " (help)";
  auto first = start();
  const auto help = desktop.window(help_title);
  const auto window = desktop.window(product);
  EXPECT_EQ(help.text(), platform::read_file(built("lib/averin.help")));
  // The help is placed on the right, so its left edge meets the launcher's right edge.
  EXPECT_EQ(help.rect().x, window.rect().right());
  EXPECT_EQ(home.read(".averinrc"), product);
  window.close();
  EXPECT_EQ(first.exit_code(), 0);
  ASSERT_TRUE(eventually([&] { return !window.is_shown(); }));

  // The title followed by other text must still count as seen.
  home.write(".averinrc", product + std::string(" and more\n"));
  const auto second = start();
  // The about popup is awaited before the check that no help is open, which gives a wrongly opened
  // help time to appear.
  desktop.window(product).press("About");
  EXPECT_THAT(desktop.window(product + std::string(" (about)")).text(), HasSubstr("2.8.7"));
  EXPECT_FALSE(desktop.shows(help_title));
}

TEST_F(Launcher, OffersTheToolsThatAreInstalled) {
  const auto buttons_of = [&](const char* title, const Arguments& arguments,
                              const std::string& pelmarhome) {
    auto program = start(arguments, pelmarhome);
    const auto window = desktop.window(title);
    const auto labels = window.labels(Role::button);
    // About is the last button, so this shows that the window is wide enough for whichever tools
    // are present.
    EXPECT_LT(window.get(Role::button, "About").rect.right(), window.rect().width);
    window.close();
    EXPECT_TRUE(eventually([&] { return !window.is_shown(); }));
    return labels;
  };
  // The argument alone isn't enough: no call tracker is installed yet, so the title stays that of
  // the product.
  EXPECT_THAT(buttons_of(product, {"-norwick"}, built()),
              ElementsAre("Quaesta", "Pelmar", "Help", "About"));
  installation.write_script("bin/qct.svr4", "");
  // Now the tracker is there, but "-norwick" is the second argument and is ignored. PELMARHOME is
  // set but holds no mailer, so that button goes too.
  EXPECT_THAT(buttons_of(product, {"-x", "-norwick"}, home.path()),
              ElementsAre("Quaesta", "Help", "About"));
  EXPECT_THAT(buttons_of(suite, {"-norwick"}, home.path()),
              ElementsAre("Quaesta", "Dossel", "Help", "About"));
  // The last edition started has replaced the earlier title.
  EXPECT_EQ(home.read(".averinrc"), suite);
}

TEST_F(Launcher, IsBusyUntilTheRealMailerAnswers) {
  // The mailer reads its configuration before it answers, and a pipe holds it there.
  ASSERT_EQ(::mkfifo(home.path(".pelmar.cf").c_str(), 0600), 0);
  const auto program = start();
  const auto window = desktop.window(product);
  window.press("Pelmar");
  ASSERT_TRUE(eventually([&] { return window.footer().starts_with("Starting Pelmar.."); }));
  EXPECT_TRUE(window.is_busy());
  // A click in the busy window must do nothing; the last line checks that no about popup came of
  // it.
  window.click(window.get(Role::button, "About"));
  window.settle();

  // Writing to the pipe lets the mailer read on. The value then seen in its window proves that it
  // was the real mailer that answered.
  ASSERT_TRUE(platform::write_file(home.path(".pelmar.cf"), "KTLDest: desk\n"));
  EXPECT_EQ(desktop.window("Pelmar V1.1.1").field("Email dest:"), "desk");
  EXPECT_TRUE(eventually([&] { return !window.is_busy() && window.footer().empty(); }));
  EXPECT_FALSE(desktop.shows(product + std::string(" (about)")));
}

TEST_F(Launcher, AToolThatFailsEndsTheBusyState) {
  const auto program = start({"-server", "far", "-Wp", "10", "10"});
  const auto window = desktop.window(product);
  // There is no search.svr4 in the installation yet, so the program can't be executed.
  window.press("Quaesta");
  EXPECT_EQ(window.settle().footer(), "Couldn't exec a new process!");
  EXPECT_EQ(window.bells(), 1);
  EXPECT_FALSE(window.is_busy());

  // None of these scripts reports that it has started, so the end of the process must clear the
  // busy state, whatever the exit code or signal. 9 is also the code the launcher itself returns
  // when AVERINHOME isn't set.
  for (const std::string end : {"exit 9", "exit 1", "exit 0", "kill -KILL $$"}) {
    // Removed so that the wait below can't be satisfied by the round before.
    std::filesystem::remove(home.path("arguments"));
    installation.write_script("bin/search.svr4", "echo \"$@\" > $HOME/arguments; " + end);
    window.press("Quaesta");
    ASSERT_TRUE(eventually([&] { return !home.read("arguments").empty(); }));
    // The tool gets the launcher's process id and the server, but not the window option "-Wp 10
    // 10".
    EXPECT_EQ(home.read("arguments"),
              "-syncpid " + std::to_string(program.pid()) + " -server far\n");
    EXPECT_TRUE(eventually([&] { return !window.is_busy() && window.footer().empty(); })) << end;
  }
}

TEST_F(Launcher, NeedsADisplayAndAnInstallation) {
  EXPECT_EQ(start({"-display", "no display"}).exit_code(), 255);
  const ScopedVariable unset("AVERINHOME", std::nullopt);
  // Started directly, since start() would set AVERINHOME again. The error message begins with the
  // first argument, here the bare "overview".
  auto program = desktop.start({.arguments = {"overview"}, .program = built("bin/overview")});
  EXPECT_EQ(program.exit_code(), 9);
  EXPECT_EQ(program.errors(), "overview error - AVERINHOME not set!\n");
}

}  // namespace
}  // namespace test
