// Printing, saving and mailing, with stand-ins that record what they are handed.
#include "tests/support/fixed_command.h"
#include "tests/viewer/viewer_fixture.h"

namespace viewer {
namespace {

// The s suffix keeps the text going past the NUL. With that byte, one above ASCII, a line of a
// single dot and a run of 2500 characters, it shows whether a command is handed all 2508 bytes
// unaltered.
const std::string text_file = "caf\xE9\0\n.\n"s + std::string(2500, 'x');
// The rename at the end makes "input" appear only when it is complete, and "arguments" is written
// before it, so a test that has waited for the one can read both.
constexpr auto record = "echo \"$@\" >arguments; cat >partial; mv partial input";

class ViewerCommands : public Viewer {
 protected:
  // The file name begins with a dash, so a command given it bare could take it for an option. The
  // first line from lpstat names the default printer, lw1, which the print window then offers.
  ViewerCommands() {
    scratch.write("-text", text_file);
    scratch.write_script("lpstat", "echo 'system default destination:  lw1'; echo other: x");
  }

  // Waits for a window with this suffix, so an entry that is expected to bring up only a notice is
  // picked directly instead.
  test::Window open(const std::string& entry, const std::string& suffix) const {
    window.raise();
    window.pick("File", {entry});
    return desktop.window(title + suffix);
  }
  test::Window open_print() const { return open("Print...", " (print)"); }

  /// What the stand-in was last given on its standard input.
  std::string take_input() const {
    // A timeout becomes a text that no test expects, so the caller's comparison fails and shows
    // why.
    if (!eventually([&] { return scratch.has("input"); })) return "(nothing)";
    const auto input = scratch.read("input");
    // Left in place, this job's input would satisfy the wait for the next one.
    shell("rm input");
    window.settle();
    return input;
  }

  // Holds from before the first send, which starts the viewer; an LPDEST in the tester's own
  // environment could otherwise displace lw1.
  test::ScopedVariable no_printer{"LPDEST", std::nullopt};
};

TEST_F(ViewerCommands, PrintsTextAsItIsAndAPictureAsARasterFile) {
  scratch.write_script("lp", record);
  show("-text", "ascii");
  auto popup = open_print();
  EXPECT_EQ(popup.field("Printer:"), "lw1");
  EXPECT_FALSE(popup.get(Role::text_field, "Thru:").active);
  popup.fill("Printer:", "a b");
  popup.press("Print");
  EXPECT_EQ(take_input(), text_file);
  // The line break in the middle is the one echo puts after the arguments.
  EXPECT_EQ(scratch.read("arguments") + window.footer(), "-d a b\nPrinting complete");

  shell("ppmmake rgb:01/02/03 1 1 | pamtogif >dot");
  show("dot", "picture");
  open_print().press("Print");
  // The s suffix keeps the NULs. The single pixel 01/02/03 arrives as 3, 2, 1 with a zero after
  // it.
  EXPECT_EQ(take_input(),
            "\x59\xA6\x6A\x95\0\0\0\1\0\0\0\1\0\0\0\x18\0\0\0\4\0\0\0\1\0\0\0\0\0\0\0\0\3\2\1\0"s);
}

TEST_F(ViewerCommands, PrintsTheChosenPagesOfPostScript) {
  // Replaces the unset variable of the fixture, and has to come before show, which starts the
  // viewer.
  const test::ScopedVariable printer("LPDEST", "longer-than-the-field");
  scratch.write_script("lp", record);
  const auto document = postscript({"1", "2", "3"});
  const auto prolog = "%!PS-Adobe-3.0\n%%EndProlog\n%%Page: ? ?\n"s;
  scratch.write("pages", document);
  scratch.write("other", document);
  show("pages", "postscript");
  window.press("Next page");

  auto popup = open_print();
  popup.choose("Page range:", "This page");
  popup.press("Print");
  // A copied part runs through the next page marker: the head ends with the marker of page 1, page
  // 2 with that of page 3. Page 3 is the last, so in the range below nothing follows it.
  EXPECT_EQ(take_input(), prolog + "%%Page: 2\n2\n%%Page: ? ?\n");
  EXPECT_EQ(scratch.read("arguments"), "-d longer-than-the-field\n");

  popup = open_print();
  popup.choose("Page range:", "Range");
  // One range runs backwards, one has no number, and one ends past the third page. The last pass
  // leaves 2 in the first field, so changing Thru to 3 is enough to make the valid range 2 to 3.
  for (const auto& [first, last] : {std::pair{"3", "2"}, {"x", "2"}, {"2", "4"}}) {
    popup.fill("First page:", first);
    popup.fill("Thru:", last);
    popup.press("Print");
    EXPECT_THAT(dismiss(), StartsWith("Printing error\nInvalid page range specified!"));
  }
  popup.fill("Thru:", "3");
  popup.press("Print");
  EXPECT_EQ(take_input(), prolog + "%%Page: 2\n2\n%%Page: ? ?\n%%Page: 3\n3\n");

  popup = open_print();
  // Both files hold the same bytes, so getting all three pages can only mean that the range is
  // gone, not that the contents differ.
  show("other", "postscript");
  popup.raise();
  popup.press("Print");
  EXPECT_EQ(take_input(), document) << "a new document has switched the range off";
}

TEST_F(ViewerCommands, APrintThatFailsSaysSo) {
  search_path = scratch.path();
  start_piped();
  const auto popup = open_print();
  const auto outcome = [&] {
    popup.raise();
    popup.press("Print");
    return dismiss();
  };
  EXPECT_THAT(outcome(), StartsWith("Printing failed!\nCheck the printer")) << "no document";
  show("-text", "ascii");
  EXPECT_THAT(outcome(), StartsWith("Couldn't talk to printer\nprint aborted"));
  // This lp reads everything and then fails, so only its exit status can tell of the failure.
  scratch.write_script("lp", "while read line; do :; done; exit 1");
  EXPECT_THAT(outcome(), StartsWith("Printing failed!"));

  scratch.write_script("lp", ": >started");
  // The 999 by 99 pixels come to about 297,000 bytes at three each, more than a pipe holds by
  // default. As lp exits with success, the failure has to come from the unfinished write.
  shell("ppmmake red 999 99 | pamtogif >large");
  show("large", "picture");
  EXPECT_THAT(outcome(), StartsWith("Printing failed!")) << "lp did not read it";
  // Clears the mark of the previous job. The text is then sent as a picture, which cannot load,
  // and the mark must stay absent: with nothing to print, lp is not even started.
  shell("rm started");
  send("-text", "picture");
  dismiss();
  EXPECT_THAT(outcome(), StartsWith("Printing failed!"));
  EXPECT_FALSE(scratch.has("started"));
}

TEST_F(ViewerCommands, SavesACopyAndAsksBeforeOverwriting) {
  start_piped();
  for (const auto& entry : window.menu_of(Role::menu_button, "File")) {
    if (entry.label == "Save..." || entry.label == "Properties...") {
      EXPECT_FALSE(entry.active);
    }
  }
  scratch.write("taken", "old");
  show("-text", "ascii");
  const auto chooser = open("Save...", "");
  const auto save_as = [&](const std::string& name) {
    chooser.fill("Name:", name);
    chooser.press("Save");
  };

  save_as("taken");
  EXPECT_THAT(dismiss("Abort"),
              StartsWith(scratch.path("taken") + "\nexists!\nOverwrite the file?"));
  EXPECT_EQ(scratch.read("taken"), "old");

  // The scratch directory comes first on the search path, so this cp hides the real one. After it
  // fails, the chooser has to stay open for another try.
  scratch.write_script("cp", ": >tried; exit 1");
  save_as("new");
  EXPECT_TRUE(chooser.settle().is_shown() && scratch.has("tried"));

  // Uncovers the real cp for the copy that has to succeed.
  shell("rm cp");
  save_as("taken");
  dismiss("Overwrite");
  EXPECT_TRUE(eventually([&] { return !chooser.is_shown(); }));
  EXPECT_EQ(scratch.read("taken"), text_file);
}

TEST_F(ViewerCommands, MailsTheDocumentAndKeepsTheMessageUntilThatWorks) {
  // A command run by its full path is not looked up on the search path, so a script in the scratch
  // directory alone would not be found.
  const test::FixedCommand sendmail("/usr/lib/sendmail", scratch.path("sendmail"));
  show("-text", "ascii");
  const auto popup = open("Email...", " (email)");
  popup.press("Deliver");
  EXPECT_THAT(dismiss(), StartsWith("No destination specified!"));
  // The email window is still open from before, so the second request gets a notice and the same
  // window serves the rest of the test.
  open("Email...", " (email)");
  EXPECT_THAT(dismiss(), StartsWith("Can only email 1 file at a time!"));

  popup.raise();
  popup.fill("To:", "ann");
  popup.fill("Cc:", "bob");
  popup.write("typed");
  // Each script is installed after the attempt, so it serves the next one: the first pass finds no
  // sendmail, the second meets exit 75, and the delivery after the loop meets the recorder. The
  // fields are not filled in again, which shows that a failure keeps the message.
  for (const auto* program : {"exit 75", record}) {
    popup.press("Deliver");
    EXPECT_THAT(dismiss(), StartsWith("Couldn't send email, wait and try again!"));
    scratch.write_script("sendmail", program);
  }
  popup.press("Deliver");
  EXPECT_EQ(take_input(), "To: ann\nSubject: Averin Email\nCc: bob\n\n\n" + text_file + "typed");
  // With -t sendmail takes the recipients from the header lines, and with -oi the line of a single
  // dot in the text does not end the message.
  EXPECT_EQ(scratch.read("arguments"), "-t -oi\n");
  EXPECT_TRUE(eventually([&] { return !popup.is_shown(); }));
  EXPECT_EQ(open("Email...", " (email)").field("To:"), "ann");
}

TEST_F(ViewerCommands, ALineTooLongForTheXServerIsShownAndMailedWhole) {
  const test::FixedCommand sendmail("/usr/lib/sendmail", scratch.path("sendmail"));
  scratch.write_script("sendmail", "exit 0");
  // A core X request holds at most 262,140 bytes, so this line cannot travel to the server in one
  // such request.
  const std::string line(1'000'000, 'x');
  scratch.write("line", line);
  show("line", "ascii");
  const auto popup = open("Email...", " (email)");
  popup.fill("To:", "ann");
  popup.press("Deliver");
  EXPECT_THAT(dismiss(), StartsWith("Couldn't send email")) << "sendmail did not read it";
  scratch.write_script("sendmail", record);
  popup.press("Deliver");
  EXPECT_TRUE(eventually([&] { return !popup.is_shown(); }));
  // A plain comparison, because EXPECT_EQ would print both megabyte texts on a mismatch. No Cc was
  // filled in, so that header line is absent.
  EXPECT_TRUE(take_input() == "To: ann\nSubject: Averin Email\n\n\n" + line);
}

TEST_F(ViewerCommands, APictureIsMailedUuencoded) {
  const test::FixedCommand uuencode("/usr/bin/uuencode", scratch.path("uuencode"));
  shell("ppmmake red 1 1 | pamtogif >-dot");
  show("-dot", "picture");
  // No uuencode exists yet, so no email window is waited for here.
  window.pick("File", {"Email..."});
  EXPECT_THAT(dismiss(), StartsWith("Couldn't load file into email window!"));
  scratch.write_script("uuencode", "echo begin \"$@\"");
  EXPECT_EQ(open("Email...", " (email)").text(), "begin ./-dot ./-dot\n");
}

}  // namespace
}  // namespace viewer
