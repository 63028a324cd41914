// The installed suite over the sample library, started as a user starts it.
#include <gmock/gmock.h>

#include "tests/support/display/desktop.h"
#include "tests/support/fixed_command.h"
#include "tests/support/server/private_network.h"

namespace test {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string search_title = "Quaesta V3.0.5";

class Suite : public testing::Test {
 protected:
  // The folder of own documents is passed even when it is empty, so the script gets the same
  // number of arguments in either case. HOME and TMPDIR lie in the scratch directory, where the
  // tests put the user's files and look for temporary ones.
  platform::Command run_sample(const std::string& own_documents = "") const {
    return {
        .arguments = {SOURCE_FOLDER "/scripts/run-sample", BUILD_FOLDER, user.path("averin"),
                      own_documents},
        .environment = {"HOME=" + user.path(), "TMPDIR=" + user.make_directory("tmp"), "LANG=C"}};
  }

  // Calls the RPC program of this number over TCP and goes by the exit status alone; what rpcinfo
  // prints is thrown away.
  static bool server_answers() {
    return platform::run_command(
               {.arguments = {"/usr/sbin/rpcinfo", "-T", "tcp", "127.0.0.1", "100218"},
                .output = platform::null_device,
                .error = platform::null_device})
        .succeeded();
  }

  ScratchDirectory user;
};

TEST_F(Suite, WithoutADisplayItSearchesOnce) {
  const ScopedVariable no_display("DISPLAY", std::nullopt);
  // The blank in the folder's name has to survive the way through the script.
  user.write("my notes/monday", "boot disk\n");
  const auto with_own = platform::run_command(run_sample(user.path("my notes")), std::nullopt,
                                              platform::Output::captured);
  EXPECT_TRUE(with_own.succeeded());
  EXPECT_THAT(with_own.output, HasSubstr("System hangs at boot"));
  EXPECT_THAT(with_own.output, HasSubstr("monday"));

  // The second run finds the index of the first in the same home. Any message of indexing would
  // come before the hits and spoil the beginning of the output.
  const auto again = platform::run_command(run_sample(), std::nullopt, platform::Output::captured);
  EXPECT_THAT(again.output, testing::StartsWith("\nThe best hits")) << "nothing is indexed again";
  EXPECT_THAT(again.output, Not(HasSubstr("monday")));
}

class SuiteOnADesktop : public Suite {
 protected:
  // Searches, and opens the first result in the viewer.
  Window open_first(const Window& search, const std::string& query, const std::string& kind) const {
    search.raise();
    search.fill("Search      for:", query);
    search.press("Search");
    // The query must match exactly one document, since the footer is compared as a whole. This
    // also keeps the click from landing on the rows of an earlier search.
    EXPECT_TRUE(eventually([&] {
      return search.settle().footer() == "1 documents matched query.";
    })) << search.footer();
    search.click_row(search.rows().at(0), 2);
    std::vector<Window> viewers;
    eventually([&] {
      // The viewer's title contains the path of a temporary file whose name isn't known
      // beforehand, so the title is tried with each file in the folder that run_sample() gives as
      // TMPDIR.
      for (const auto& file : user.list("tmp")) {
        viewers = desktop.windows("Tessel V3.0.5 Viewing " + kind + " file (" +
                                  user.path("tmp/" + file) + ")");
        if (!viewers.empty()) return true;
      }
      return false;
    });
    // The result of the wait above is not looked at; an empty list here means that time ran out.
    if (viewers.empty()) throw std::runtime_error(desktop.describe());
    return viewers.front();
  }

  // Whether some pixel on a line across the window has this colour.
  bool shows_colour(const Window& window, int y, std::uint32_t colour) const {
    return eventually([&] {
      // Looks at each third pixel and stops 50 short of the width: at a width of 500, x runs 0, 3,
      // 6 up to 447. A patch of colour narrower than three pixels can be missed.
      for (int x = 0; x < window.rect().width - 50; x += 3) {
        if (desktop.pixel(window.on_screen({x, y})) == colour) return true;
      }
      return false;
    });
  }

  void fetch_patch(const Window& search) const {
    search.raise();
    search.press("Get Patch...");
    const auto window = desktop.window(search_title + " (retrieve patch)");
    window.fill("Save directory:", user.path());
    // No button is pressed for the transfer; the newline after the number sets it going.
    window.fill("Patch to retrieve:", "101234\n");
    EXPECT_THAT(desktop.notice().messages(), HasSubstr("Transfer complete."));
    desktop.notice().press("Ok");
    // Unpacks to the standard output, so the test reads the patch without leaving its files in the
    // home.
    const auto unpacked = platform::run_command({{"tar", "-xZOf", user.path("101234.tar.Z")}},
                                                std::nullopt, platform::Output::captured);
    EXPECT_THAT(unpacked.output, HasSubstr("refuses a rewind"));
  }

  void send_request(const Window& launcher) const {
    // Stands in for the mail program and keeps what it is sent in a file. It must be there before
    // the mailer delivers.
    user.write_script("mailx", "cat >" + user.path("request"));
    launcher.raise();
    launcher.press("Pelmar");
    const auto mailer = desktop.window("Pelmar V1.1.1");
    for (const auto& label : mailer.labels(Role::text_field)) {
      if (label != "Email dest:" && label != "CC:") mailer.fill(label, "filled");
    }
    mailer.write("The tape hums.");
    mailer.pick("Deliver", {"Deliver - Quit Window"});
    // The request is read once the mailer's window has gone, not while it may still be delivering.
    EXPECT_TRUE(eventually([&] { return !mailer.is_shown(); }));
    EXPECT_THAT(user.read("request"), HasSubstr("The tape hums."));
  }

  PrivateNetwork network;
  FixedCommand mailx{"/usr/bin/mailx", user.path("mailx")};
  // Being last, it is destroyed first, while the network and the mail command still stand. The
  // path used for the command above comes from the base class, whose members are ready by then.
  Desktop desktop;
};

TEST_F(SuiteOnADesktop, EveryRoadLeadsThrough) {
  // Both files must be in the home before the suite starts.
  user.write(".averinrc", "Averin V2.8.7");
  user.write(".AverinDefaults", "Averin.SearchAllCollections: 1\n");
  auto suite = desktop.start(run_sample());
  const auto launcher = desktop.window("Averin V2.8.7");
  launcher.press("Quaesta");
  const auto search = desktop.window(search_title);

  const auto article = open_first(search, "\"only a hope\"", "TEXT");
  EXPECT_TRUE(
      eventually([&] { return article.text().find("Write a full backup") != std::string::npos; }));

  const auto manual = open_first(search, "reference manual", "PostScript");
  manual.raise();
  EXPECT_TRUE(eventually([&] { return manual.right_footer().starts_with("Page 1 of "); }))
      << desktop.describe();
  EXPECT_TRUE(shows_colour(manual, manual.rect().height / 2, 0xFFFFFF));

  const auto picture = open_first(search, "cabling", "TIFF");
  picture.raise();
  EXPECT_TRUE(shows_colour(picture, picture.get(Role::canvas).rect.y + 70, 0x2666B3));

  fetch_patch(search);
  search.close();
  send_request(launcher);

  launcher.close();
  // Waits for the script to end, so the check that follows asks for the server after the script
  // has finished, not while it is still closing down.
  EXPECT_EQ(suite.exit_code(), 0) << suite.errors();
  EXPECT_FALSE(server_answers());
}

}  // namespace
}  // namespace test
