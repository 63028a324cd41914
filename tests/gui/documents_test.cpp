// Documents and patches on their way to a viewer or a file.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/gui/gui_fixture.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

/// Patch 200000, saved into a pipe: its transfer goes only as fast as the test reads.
class SlowPatch {
 public:
  SlowPatch(TestServer& server, const ScratchDirectory& user) {
    // Resizing makes a file of 1 GiB without writing its contents, large enough that the transfer
    // is still running when a test steps in.
    std::filesystem::resize_file(server.home.write("patches/200000.tar.Z", ""), 1 << 30);
    ::mkfifo(user.path("200000.tar.Z").c_str(), 0600);
    // Opening a pipe for reading would otherwise wait for a writer, and the GUI does not open it
    // until the patch is requested.
    pipe_ = platform::open_file(user.path("200000.tar.Z"), O_RDONLY | O_NONBLOCK);
  }

  bool read_until(const std::function<bool()>& condition) const {
    // Each attempt takes up to 64 KiB out of the pipe and then tests the condition. The comparison
    // with -1 holds for every result of read, so an empty pipe does not matter.
    return eventually([&] {
      platform::Bytes some(1 << 16);
      return ::read(pipe_.get(), some.data(), some.size()) >= -1 && condition();
    });
  }

 private:
  platform::Descriptor pipe_;
};

/// The title of a viewer that is done loading and shows the text, read from one outline: while it
/// is busy, the new text may stand under the old title and fields.
std::optional<std::string> title_when_showing(const Window& viewer, const std::string& text) {
  const auto outline = viewer.outline();
  const auto view = std::ranges::find(outline, Role::text_view, &Element::role);
  // All three facts come from the same outline, so the title returned belongs to the text that was
  // compared.
  if (outline.empty() || !outline.front().active || view == outline.end() || view->value != text) {
    return std::nullopt;
  }
  return outline.front().label;
}

/// The viewer's process id, from the first line that records it in the debug log.
int children_pid_in(const std::string& log) {
  const std::string mark = "add_context: added ";
  const auto at = log.find(mark);
  // stoi stops at the space after the number, so "add_context: added 4711 /tmp/x" gives 4711. A
  // log without the mark gives 0.
  return at == std::string::npos ? 0 : std::stoi(log.substr(at + mark.size()));
}

TEST_F(SearchGui, ADoubleClickOpensTheViewerWhichWalksTheList) {
  start("Averin.SortBy: Document id\n");
  search("tape", 4);
  const auto viewers = [this] {
    std::vector<Window> found;
    // A viewer's title names the temporary file it shows, so the windows are looked up through the
    // files there at the moment. Each call starts afresh, as files and titles change when a viewer
    // moves on.
    for (const auto& file : user.list("tmp")) {
      const auto title = "Tessel V3.0.5 Viewing TEXT file (" + user.path("tmp/" + file) + ")";
      for (const auto& window : desktop.windows(title)) found.push_back(window);
    }
    return found;
  };
  // Sorting by document id puts 1003 in the third row. The fourth row is the last, which is why
  // Next file is inactive after one step.
  base->click_row(base->rows().at(2), 2);
  ASSERT_TRUE(eventually([&] { return viewers().size() == 1; }));
  const auto viewer = viewers().front();
  EXPECT_TRUE(eventually([&] { return viewer.text() == server.home.read("data/bugs/1003"); }));
  viewer.press("Next file");
  EXPECT_TRUE(eventually([&] {
    return title_when_showing(viewer, "The whole guide\n").has_value();
  })) << viewer.text();
  EXPECT_EQ(viewer.field("Collection:"), "Manuals");
  EXPECT_FALSE(viewer.get(Role::button, "Next file").active);
  // The viewer may show the next document before the program has removed the file of the last.
  EXPECT_TRUE(eventually([&] { return user.list("tmp").size() == 1; })) << user.list("tmp").size();

  base->pick("Display", {"in new viewer"});
  EXPECT_TRUE(eventually([&] { return viewers().size() == 2; }));
  // With a newer viewer open, the older one can no longer walk the list in either direction.
  EXPECT_TRUE(eventually([&] { return !viewer.get(Role::button, "Previous file").active; }));

  base->close();
  EXPECT_EQ(program->exit_code(), 0);
  EXPECT_TRUE(eventually([&] { return !viewer.is_shown(); }));
  EXPECT_THAT(user.list("tmp"), ElementsAre());
}

TEST_F(SearchGui, ADocumentOrPatchOfOneHunkIsFetchedAtOnceAndTheViewersAreLogged) {
  user.write(".AverinDefaults", "Averin.SearchAllCollections: 1\nAverin.SortBy: Document id\n");
  server.start({"-L", "-d"});
  launch({"-server", "127.0.0.1", "-debug"});
  base = desktop.window(gui_title);
  search("tape", 4);
  base->click_row(base->rows().at(0), 2);
  // The file that a viewer shows the text from. The file of the document before may be there yet.
  const auto shown = [this](const std::string& text) {
    // The result of eventually is dropped: if time runs out, found stays empty and the caller's
    // ASSERT_FALSE reports it.
    std::string found;
    eventually([&] {
      for (const auto& file : user.list("tmp")) {
        const auto title = "Tessel V3.0.5 Viewing TEXT file (" + user.path("tmp/" + file) + ")";
        for (const auto& window : desktop.windows(title)) {
          // The title is compared again because the viewer may have moved to another file since
          // the window was looked up. A viewer that is still loading gives nullopt, which equals
          // no title.
          if (title_when_showing(window, text) == title) found = user.path("tmp/" + file);
        }
      }
      return !found.empty();
    });
    return found;
  };
  const auto first_file = shown(server.home.read("data/bugs/1001"));
  ASSERT_FALSE(first_file.empty());
  const auto viewer = desktop.window("Tessel V3.0.5 Viewing TEXT file (" + first_file + ")");
  viewer.press("Next file");
  const auto second_file = shown(server.home.read("data/bugs/1002"));
  ASSERT_FALSE(second_file.empty());
  const auto log_path = "/tmp/search_log." + std::to_string(program->pid());
  const auto log = [&] { return platform::read_file(log_path).value_or(""); };
  viewer.close();
  // The viewer's end must be in the log before the patch is requested, or the order of the lines
  // expected below would be left to chance.
  ASSERT_TRUE(eventually([&] { return log().find("killing thisViewer") != std::string::npos; }));
  server.home.write("patches/101234-01.tar.Z", "\x1F\x9D\x90 a small patch");
  base->press("Get Patch...");
  const auto patches = popup("retrieve patch");
  patches.fill("Save directory:", user.path());
  patches.fill("Patch to retrieve:", "101234\n");
  EXPECT_EQ(dismiss_notice(), "Transfer complete.\nNew file: " + user.path("101234.tar.Z"));
  base->close();
  EXPECT_EQ(program->exit_code(), 0);

  // The id comes from the first viewer's line and is used for both documents, so the list below
  // also proves that Next file kept the same process.
  const auto pid = std::to_string(children_pid_in(log()));
  // The order matters: the context of the first document is removed and its file unlinked before
  // the second is added. kill=0 marks a viewer that lives on, kill=1 one that has ended.
  const std::vector<std::string> expected{
      // The one hunk comes at once, and the document is shown before the request returns.
      "retrieve_doc_hunk: typestring: ascii",
      "fork_new_viewer execstring: tessel.svr4 -averin -server 127.0.0.1 ",
      "Arg count for exec = 4",
      "argv[0]=\"tessel.svr4\" (length 11)",
      "argv[1]=\"-averin\" (length 7)",
      "argv[3]=\"127.0.0.1\" (length 9)",
      "add_context: added " + pid + " " + first_file + " (1)",
      "load_document: retreive_doc_hunk returned 1",
      "retrieve_doc_hunk: typestring: ascii",
      "remove context for pid: " + pid + " (kill=0)",
      "Unlink file " + first_file,
      "type=1 thisViewer=" + pid + " pid=" + pid + " killViewer=0",
      "add_context: added " + pid + " " + second_file + " (1)",
      "load_document: retreive_doc_hunk returned 1",
      "Caught sigchld on pid: " + pid,
      "remove context for pid: " + pid + " (kill=1)",
      "Unlink file " + second_file,
      "type=1 thisViewer=" + pid + " pid=" + pid + " killViewer=1",
      "killing thisViewer",
      "retrieve_doc_hunk: typestring: **PATCHES**",
      "retrieve_one_patch: retreive_doc_hunk returned 1",
      "Removing all contexts...",
      "destroy_connection:  goodbye!"};
  std::vector<std::string> lines;
  for (const auto line : platform::lines_of(log())) {
    const std::string text(platform::without_newline(line));
    // Other log lines are skipped, but each line that equals an expected one is kept as often as
    // it occurs. A step that is repeated, missing or out of order therefore fails the comparison.
    if (std::ranges::find(expected, text) != expected.end()) lines.push_back(text);
  }
  EXPECT_THAT(lines, ElementsAreArray(expected));
  EXPECT_THAT(log(), Not(HasSubstr("get_next_hunk called")));
  ::unlink(log_path.c_str());
}

TEST_F(SearchGui, ACustomViewerIsReplacedOnlyWhileItIsTheNewest) {
  start("Averin.textviewertype: 1\nAverin.customtextviewer: show -x $FILE lost\n");
  search("1001", 1);
  base->pick("Display", {"display"});
  // The script bin/show does not exist yet, so the first attempt must fail with a message in the
  // footer.
  expect_footer("Couldn't start viewer (bad path?): No such file or directory");

  // The script records its arguments except the second, where the file stands. It then becomes a
  // sleep under the same process id, so the viewer can be counted and killed.
  user.write_script("bin/show", "echo $1 $3 $4 >" + user.path("arguments") + "; exec sleep 600");
  const auto viewers_after = [&](const std::string& entry, std::size_t count) {
    // When one viewer replaces another the count stays at 1, so the wait also needs a change in
    // the set of children. The number of temporary files must agree too, which shows that the
    // replaced viewer's file is gone.
    const auto before = children_of(program->pid());
    base->pick("Display", {entry});
    std::vector<pid_t> now;
    EXPECT_TRUE(eventually([&] {
      now = children_of(program->pid());
      return now != before && now.size() == count && user.list("tmp").size() == count;
    })) << entry;
    return now;
  };
  viewers_after("display", 1);
  // The second display replaces the viewer of the first, so older is the process that took its
  // place.
  const auto older = viewers_after("display", 1).at(0);
  for (const pid_t viewer : viewers_after("in new viewer", 2)) {
    // Killing the newest viewer leaves the older one running with its file.
    if (viewer != older) ::kill(viewer, SIGTERM);
  }
  ASSERT_TRUE(eventually([&] { return user.list("tmp").size() == 1; }));
  // The older viewer does not become the newest again: display starts another beside it, which
  // makes two.
  EXPECT_THAT(viewers_after("display", 2), testing::Contains(older));
  // The word lost, which follows $FILE in the setting, is not passed on: the server's option and
  // address stand in its place.
  EXPECT_TRUE(eventually([&] { return user.read("arguments") == "-x -server 127.0.0.1\n"; }));
}

TEST_F(SearchGui, AFormIsChosenAndSavedAsItIsStored) {
  start("Averin.PromptForDoctype: 1\n");
  search("tool", 1);
  base->pick("Display", {"display"});
  auto chooser = popup("document types");
  EXPECT_THAT(chooser.labels(Role::option), ElementsAre("description", "binary"));
  EXPECT_TRUE(base->is_busy());
  chooser.press("Cancel");
  expect_footer("Document retrieval aborted!");

  base->pick("Display", {"display"});
  chooser = popup("document types");
  chooser.choose("", "binary");
  // The binary form can be saved but not displayed.
  EXPECT_FALSE(chooser.settle().get(Role::button, "Display...").active);
  chooser.press("Save...");
  // The existing file holds 100 bytes and the stored form 15, so anything left of the old contents
  // would show in the comparison.
  user.write("tool", std::string(100, 'x'));
  name_file("tool", "Save");
  dismiss_notice("Overwrite");
  EXPECT_EQ(dismiss_notice(), "Transfer complete.\nNew file: " + user.path("tool"));
  EXPECT_EQ(user.read("tool"), "\x01\x02 stored bytes");

  // With the description gone from the server, Display must pass on the server's message that
  // names the missing file.
  std::filesystem::remove(server.home.path("data/manuals/descriptions/tool.desc"));
  base->pick("Display", {"display"});
  popup("document types").press("Display...");
  EXPECT_THAT(dismiss_notice(), HasSubstr("File not found (descriptions/tool.desc)."));
}

TEST_F(SearchGui, APatchArrivesWholeAfterAnotherWasStopped) {
  std::string patch = "\x1F\x9D\x90";
  // The numbers 0 to 99999 make 488890 digits, and hardly any stretch repeats, so a lost or
  // misplaced piece changes the result.
  for (int n = 0; n < 100000; ++n) patch += std::to_string(n);
  server.home.write("patches/101234-01.tar.Z", patch);
  const SlowPatch slow(server, user);
  start();
  base->choose("Dataset:", "Fixes");
  search("boot", 1);
  base->press("Get Patch...");
  const auto window = popup("retrieve patch");
  window.fill("Save directory:", user.path());
  window.fill("Patch to retrieve:", "100000\n");
  // 100000 is refused in the window's footer, while 100001 is looked for and reported in a notice
  // as not found.
  expect_footer(window, "Invalid patch ID: 100000");
  window.fill("Patch to retrieve:", "100001\n");
  EXPECT_THAT(dismiss_notice(), HasSubstr("Patch not found(100001)."));

  window.fill("Patch to retrieve:", "200000\n");
  // The pipe already stands under the name to be saved, so the GUI asks before it writes there.
  dismiss_notice("Overwrite");
  ASSERT_TRUE(slow.read_until([&] { return desktop.shows(gui_title + " (transfer)"); }));
  const auto transfer = popup("transfer");
  transfer.click(transfer.get(Role::button, "Stop Load"));
  // The pipe must still be drained after the click, or the GUI could stay blocked writing to it
  // and not get to the stop.
  ASSERT_TRUE(slow.read_until([&] { return base->footer() == "Document load aborted!"; }));

  window.press("Currently selected");
  window.press("Retrieve patch");
  EXPECT_EQ(dismiss_notice(), "Transfer complete.\nNew file: " + user.path("101234.tar.Z"));
  // EXPECT_TRUE keeps a mismatch from printing both copies of a patch of almost half a megabyte.
  EXPECT_TRUE(user.read("101234.tar.Z") == patch);

  std::filesystem::remove(user.path("101234.tar.Z"));
  // The name to be saved is now a link to another file. Even after Overwrite is confirmed, the GUI
  // must not write through it, so victim keeps its contents.
  std::filesystem::create_symlink(user.write("victim", "precious"), user.path("101234.tar.Z"));
  window.press("Retrieve patch");
  dismiss_notice("Overwrite");
  expect_footer("couldn't open temp file!");
  EXPECT_EQ(user.read("victim"), "precious");
}

TEST_F(SearchGui, APatchThatTheViewerCutsShortIsReported) {
  const SlowPatch slow(server, user);
  // This viewer waits for the file next and then prints the request for the next document, which
  // lets the test choose the moment when it reaches the GUI.
  user.write_script("bin/tessel.svr4",
                    "until [ -e " + user.path("next") +
                        " ]; do sleep 0.05; done; printf 'NEXT DOC'; exec sleep 600");
  start();
  search("tape", 4);
  base->pick("Display", {"display"});
  // The viewer must be running before the transfer begins, since its request is what cuts the
  // transfer short.
  ASSERT_TRUE(eventually([&] { return !children_of(program->pid()).empty(); }));
  base->press("Get Patch...");
  const auto window = popup("retrieve patch");
  window.fill("Save directory:", user.path());
  window.fill("Patch to retrieve:", "200000\n");
  dismiss_notice("Overwrite");
  ASSERT_TRUE(slow.read_until([&] { return desktop.shows(gui_title + " (transfer)"); }));

  // Creating the file releases the viewer's request in the middle of the transfer.
  user.write("next", "");
  ASSERT_TRUE(slow.read_until([&] { return !desktop.shows(gui_title + " (transfer)"); }));
  EXPECT_EQ(dismiss_notice(), "Document load aborted!\n" + user.path("200000.tar.Z"));
}

TEST_F(SearchGui, QuillonLinksGoToQuillonsCommands) {
  // The raw string passes \a on to the shell, whose printf turns it into the separator between the
  // fields. The single result has the link <bs=s>d where other results name a document.
  server.replace_trawl(R"(printf 'ql1\aIntro\a<bs=s>d\a\a1\a1\a64\n')");
  start();
  search("any", 1);
  base->pick("Display", {"display"});
  expect_footer("Couldn't open Quillon document <bs=s>d");
  user.write_script("bin/qlemit", "echo \"$@\" >" + user.path("printed"));
  base->pick("File", {"Print Quillon doc"});
  // The signs < and > would be redirections in an unquoted shell command, so the link must arrive
  // at the print command as one intact argument.
  EXPECT_TRUE(eventually([&] { return user.read("printed").ends_with("-P lp <bs=s>d\n"); }));
}

}  // namespace
}  // namespace test
