/*
 * Runs the built program on a test desktop and checks it from outside, by its window, its notices,
 * its exit codes and the mail it hands over. The fixture writes templates, a configuration and a
 * script in place of the mail program into a scratch directory, and each test then starts the
 * program itself. Files changed after start() affect the running program, as it reads a template
 * when that is chosen and runs the mail program at each delivery. A notice has to be dismissed
 * before the window can be used again.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "tests/support/display/desktop.h"
#include "tests/support/fixed_command.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr char title[] = "Pelmar V1.1.1";
constexpr char heading[] =
    "#\n# This template has been created by the KTL Call Logging\n# Utility.\n#\n";

class Mailer : public testing::Test {
 protected:
  // Byte order of the names puts disk.7-b first, so its form is the one a started window shows.
  // disk_status.7-b is its status variant, and tape, without a dot in its name, gets a menu entry
  // without an id.
  Mailer() {
    files.write("templates/.pelmar.cf", "KTLDest: desk@example.com\nDefault/HOST: echo elm\n");
    files.write("templates/disk.7-b",
                "TEMPLATE #: x\nCALL TYPE: Self-test\nMESSAGE: About the disk\nHOST: x\n"
                "Urgency: low|high\nSEPARATOR\nSite: |Oslo\nPhone: x\n"
                "!Build Summary: \"Disk on \",HOST\nDETAILED DESCRIPTION: x\n");
    files.write("templates/disk_status.7-b", "!Recipient: status@example.com\nCALL NUMBER: x\n");
    files.write("templates/tape", "CALL TYPE: Tape\nLabel: x\n");
    install_mail_program("exit 0");
  }

  // The script notes its arguments and its input before the ending runs, so a failing mail program
  // still leaves both files. printf repeats its format for each argument, which makes the word
  // boundaries visible: -s and KTL Service Request become [-s][KTL Service Request].
  void install_mail_program(const std::string& ending) const {
    files.write_script("mailx", "cd " + files.path() +
                                    "; printf '[%s]' \"$@\" > arguments; cat > body; " + ending);
  }

  // Arguments that are given replace the default pair, so a caller that wants the scratch
  // templates must pass -test itself. HOME is the scratch directory, which keeps a .pelmar.cf of
  // whoever runs the tests out of the lookup.
  Program start(std::vector<std::string> arguments = {}) const {
    if (arguments.empty()) arguments = {"-test", files.path("templates")};
    arguments.insert(arguments.begin(), "pelmar");
    return desktop.start(
        {.arguments = arguments,
         .program = built("bin/pelmar"),
         .environment = {"HOME=" + files.path(), "PELMARHOME=" + built(), "LANG=C"}});
  }

  std::string dismiss_notice(const std::string& button = "Continue") const {
    const auto notice = desktop.notice();
    const auto text = notice.messages();
    notice.press(button);
    notice.settle();
    return text;
  }

  // Must come before mailx, whose initialiser already asks it for a path.
  ScratchDirectory files;
  FixedCommand mailx{"/usr/bin/mailx", files.path("mailx")};
  Desktop desktop;
};

TEST_F(Mailer, ATemplateBecomesAFormAndTheFormAMail) {
  const auto program = start();
  const auto window = desktop.window(title);
  EXPECT_THAT(window.labels(Role::text_field),
              ElementsAre("Email dest:", "CC:", "HOST:", "Site:", "Phone:"));
  EXPECT_THAT(window.chosen("Urgency:"), ElementsAre(""));

  window.press("Deliver");
  EXPECT_EQ(dismiss_notice(),
            "The following error has been encountered:\n\nThe following item has NOT been\n"
            "filled in.  In order for the transaction to\ncomplete, this situation must be "
            "rectified.\n\nHOST:");
  window.press("Load Defaults");
  window.press("Deliver");
  EXPECT_THAT(dismiss_notice(), HasSubstr("You must include a description"));
  // Two refusals so far, for HOST and for the description, and the mail program has not been run
  // for either.
  EXPECT_FALSE(files.has("body"));

  window.choose("Urgency:", "high");
  // The CC text must arrive as the two arguments ann and $(id); split at the blanks, with no shell
  // having expanded it.
  window.fill("CC:", "ann  $(id);");
  // Phone is the last free field, so the first line break moves the focus to the additional text:
  // 12 stays in Phone, and the other two lines become the description.
  window.fill("Phone:", "12\nIt\nhums.");
  window.press("Deliver");
  EXPECT_EQ(window.settle().footer(), "Message sent.");
  EXPECT_EQ(files.read("arguments"), "[-s][KTL Service Request][desk@example.com][ann][$(id);]");
  EXPECT_EQ(files.read("body"),
            std::string(heading) +
                "\nTEMPLATE #: 7-b ( Do not change )\n\nCALL TYPE: Self-test\n\nHOST: elm\n"
                "\nUrgency: high\n\nSite: Oslo\n\nPhone: 12\n\nSUMMARY DESCRIPTION: Disk on elm\n"
                "\nDETAILED DESCRIPTION: follows...\nIt\nhums.\n");
  // A plain press of Deliver runs the first menu entry, which leaves the form as it was.
  EXPECT_EQ(window.field("HOST:"), "elm");

  window.pick("Deliver", {"Deliver - Clear Window"});
  window.settle();
  EXPECT_EQ(window.field("HOST:") + window.field("CC:") + window.text(), "");
  EXPECT_THAT(window.chosen("Urgency:"), ElementsAre("low"));
  // Oslo comes from the template and not from typing, and so outlasts the clearing.
  EXPECT_EQ(window.field("Site:"), "Oslo");
}

TEST_F(Mailer, AVariantIsKeptUntilTheMailProgramHasTakenIt) {
  auto program = start();
  const auto window = desktop.window(title);
  window.choose("Request Type:", "Status Request");
  window.fill("CALL NUMBER:", "42");

  // A non-zero exit counts as not delivered, so the window must stay open although Quit Window was
  // picked.
  install_mail_program("exit 75");
  window.pick("Deliver", {"Deliver - Quit Window"});
  EXPECT_THAT(dismiss_notice(), HasSubstr("/usr/bin/mailx: exit status 75"));
  std::filesystem::remove(files.path("mailx"));
  window.pick("Deliver", {"Deliver - Clear Window"});
  EXPECT_THAT(dismiss_notice(), HasSubstr("/usr/bin/mailx: No such file or directory"));
  // Clear Window was picked as well, yet 42 is still there, since clearing waits for a delivery
  // that succeeds.
  EXPECT_EQ(window.settle().field("CALL NUMBER:"), "42");

  install_mail_program("exit 0");
  window.pick("Deliver", {"Deliver - Quit Window"});
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(files.read("arguments"), "[-s][KTL Service Request][status@example.com]");
  // The variant has no TEMPLATE # line of its own, so 7-b is the id kept from the base template
  // shown before it.
  EXPECT_EQ(files.read("body"), std::string(heading) +
                                    "\nTEMPLATE #: 7-b ( Do not change )\n\nCALL TYPE: Self-test\n"
                                    "\nSERVICE TYPE: Status Request\n\nCALL NUMBER: 42\n\n");
}

TEST_F(Mailer, ATemplateThatIsGoneLeavesNothingToDeliver) {
  const auto program = start();
  const auto window = desktop.window(title);
  // Removed after the menus were filled, so Tape is still on offer but its file can no longer be
  // read.
  std::filesystem::remove(files.path("templates/tape"));
  window.choose("Service:", "Tape");
  EXPECT_THAT(dismiss_notice(), HasSubstr("Cannot access\n\n" + files.path("templates/tape")));
  EXPECT_FALSE(window.settle().get(Role::button, "Deliver").active);
  EXPECT_FALSE(window.find(Role::text_field, "HOST:"));

  files.write("templates/.pelmar.cf",
              "KTLDest: desk\nDefault/HOST: echo oak\nDefault/CC: echo me\n");
  window.choose("Service:", "Self-test - 7-b");
  // The configuration was rewritten while the program ran, and is reloaded here because its
  // modification time differs.
  window.press("Load Defaults");
  EXPECT_EQ(window.settle().field("HOST:"), "oak");
  EXPECT_EQ(window.field("CC:"), "me");
}

TEST_F(Mailer, AFormTallerThanTheScreenScrolls) {
  constexpr int field_count = 60;
  std::string lines = "CALL TYPE: Long\nDETAILED DESCRIPTION: x\n";
  for (int field = 1; field <= field_count; ++field) lines += "f" + std::to_string(field) + ": x\n";
  // The name a sorts before disk.7-b, so the long form is the one that opens.
  files.write("templates/a", lines);
  const auto program = start();
  const auto window = desktop.window(title);
  EXPECT_LE(window.rect().bottom(), ScreenOptions().size.height);

  // 59 tabs lead from f1 to f60, so the word lands there only if the focus also reaches fields
  // outside the visible part.
  window.fill("f1:", std::string(field_count - 1, '\t') + "last");
  const auto last = window.settle().get(Role::text_field, "f60:");
  EXPECT_EQ(last.value, "last");
  EXPECT_LT(last.rect.bottom(), window.get(Role::message, "ADDITIONAL TEXT:").rect.y);
}

TEST_F(Mailer, SaysWhyItCannotStart) {
  files.write("no-file/t", "CALL TYPE: T\n");
  files.write("no-key/t", "CALL TYPE: T\n");
  // Nothing follows the colon, so the loader skips the line, and the lookup of KTLDest fails only
  // when the first form is built.
  files.write("no-key/.pelmar.cf", "KTLDest:\n");
  files.make_directory("empty");
  const struct {
    const char* directory;
    const char* text;
    int exit_code;
  } cases[] = {{"missing", "Template directory open failed", 1},
               {"empty", "No templates found!", 9},
               {"no-file", "Couldn't find config file!", 9},
               {"no-key", "Configuration database lookup failed\n\nKTLDest: ", 1}};
  for (const auto& [directory, text, exit_code] : cases) {
    auto program = start({"-test", files.path(directory)});
    EXPECT_THAT(dismiss_notice("Quit"), AllOf(HasSubstr(text), HasSubstr("will now exit")));
    EXPECT_EQ(program.exit_code(), exit_code) << directory;
  }

  // This is refused before the toolkit starts, so the message goes to standard output and not to a
  // notice.
  auto without_directory = start({"-test"});
  EXPECT_EQ(without_directory.exit_code(), 255);
  EXPECT_EQ(without_directory.output(), "No template dir specified in test mode\n");
  auto without_display = start({"-display", "no display"});
  EXPECT_EQ(without_display.exit_code(), 9);
  EXPECT_EQ(without_display.errors(), "pelmar: couldn't initialize! (DISPLAY set wrong?)\n");
}

TEST_F(Mailer, ComesWithTemplatesAndHelp) {
  // With an argument given, -test is not added, and the templates come from lib/templates under
  // PELMARHOME.
  const auto program = start({"+Wi"});
  const auto window = desktop.window(title);
  window.choose("Request Type:", "Closure Request");
  desktop.move_pointer(
      window.on_screen(window.get(Role::text_field, "CALL NUMBER:").rect.centre()));
  desktop.key("F1");
  EXPECT_THAT(desktop.window(std::string("Help: ") + title).text(), HasSubstr("number"));
  window.press("Help...");
  EXPECT_THAT(desktop.window(title + std::string(" (help)")).text(), HasSubstr("Deliver"));
}

}  // namespace
}  // namespace test
