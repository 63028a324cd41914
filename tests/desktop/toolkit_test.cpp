/*
 * Drives a running demo program through a desktop, as a user would with mouse and keyboard, and
 * checks both what its windows show and what it prints. Every test starts its own gallery, so none
 * sees another's fields, popups or files. Input goes in through the window or the desktop. The
 * effects come back through told(), which yields just what was printed since the last call, while
 * program.output() keeps the whole text. Since the program runs beside the test, checks that could
 * come too early wait with settle() or eventually().
 */
#include <csignal>

#include "platform/files.h"
#include "tests/desktop/gallery.h"

namespace test {
namespace {

using testing::ElementsAre;
using toolkit::Point;

struct Toolkit : testing::Test, RunningGallery {};

TEST_F(Toolkit, GivesBackWhatTheProgramSetUntilTheUserChangesIt) {
  EXPECT_EQ(window.rect().origin(), (Point{40, 30}));
  EXPECT_EQ(window.field("Name:"), "café");
  window.press("Report");
  // The program reports é as the single byte E9, though the window gives the same text back in
  // UTF-8.
  EXPECT_EQ(told(), "name=caf\xE9 secret= day=1 size=A3 month=Jan boxes=1 slider=900\n");
  EXPECT_EQ(files.read("home/text"), binary_text);

  // Three inputs go past a limit or add to a state: the nine digits are cut to eight, day 99
  // becomes 31, and choosing "three" takes boxes from 1 to 5, so the first choice stays.
  window.fill("Name:", "123456789");
  window.fill("Secret:", "pw");
  window.fill("Day:", "99");
  window.choose("Size:", "USLetter");
  window.choose("Month:", "Mar");
  window.choose("Boxes:", "three");
  window.focus(Role::slider, "Slider:");
  desktop.key("Home");
  desktop.key("Right");
  window.write("more");
  window.press("Report");
  EXPECT_EQ(told(), "name=12345678 secret=pw day=31 size=USLetter month=Mar boxes=5 slider=21\n");
  EXPECT_EQ(files.read("home/text"), binary_text + "more");
  EXPECT_EQ(window.field("Secret:"), "**");
}

TEST_F(Toolkit, TheKeyboardStartsInTheFirstFieldAndSkipsWhatIsReadOnly) {
  ASSERT_TRUE(eventually([&] { return window.get(Role::text_field, "Name:").focused; }));
  desktop.key("ctrl+a");
  desktop.key("ctrl+c");
  // The a replaces the selected café, the first newline moves on to Secret, and the b lands there
  // as one star. Back in Name, pasting after the a gives acafé.
  desktop.type("a\nb\n");
  desktop.key("shift+Tab");
  desktop.key("End");
  desktop.key("ctrl+v");
  EXPECT_TRUE(eventually([&] { return window.field("Name:") == "acafé"; })) << desktop.describe();
  desktop.key("Escape");
  EXPECT_EQ(told(), "return\n");
  EXPECT_EQ(window.field("Secret:"), "*");

  window.close();
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_THAT(program.output(), testing::EndsWith("closed\n"));
}

TEST_F(Toolkit, AClickInASecretLandsBetweenTheStarsThatAreDrawnThere) {
  const auto field = window.get(Role::text_field, "Secret:");
  const auto stars_of = [&](const std::string& secret) {
    window.fill("Secret:", secret);
    // Away from the keyboard the field shows no cursor, and what is inked is the stars alone.
    window.focus(Role::text_field, "Name:");
    return window.settle().inked_columns(field);
  };
  const auto colour_at = [&](int x) {
    return desktop.pixel(window.on_screen({x, field.rect.centre().y}));
  };
  const auto ten = stars_of("abcdefghij");
  // Serves below as the distance from one star to the next, which holds only while stars ink every
  // column they take up.
  const int star = static_cast<int>(ten.size()) / 10;
  ASSERT_GT(star, 0);
  // Back on the field by the keyboard, with the cursor after the last star.
  desktop.key("Tab");
  desktop.key("End");
  window.settle();
  // End leaves the cursor just right of the last star, so this column gives the colour to look for
  // later.
  const auto cursor = colour_at(ten.back() + 1);
  told();

  const struct {
    std::string secret;
    int stars_to_the_right;
    std::string typed_there;
  } cases[] = {{"abcdefghij", 0, "abcdefghijX"},
               {"abcdefghij", 7, "abcXdefghij"},
               {"abcdefghijklmnopqrstuvwxyz0123", 3, "abcdefghijklmnopqrstuvwxyz0X123"}};
  for (const auto& [secret, stars_to_the_right, typed_there] : cases) {
    const auto stars = stars_of(secret);
    // Counts back from the last star, so it also works when a long secret has scrolled its
    // beginning out of view. With stars 6 wide inking columns 10 to 69, 7 to the right gives 70 -
    // 42 = 28, the gap after the third star.
    const int between = stars.back() + 1 - stars_to_the_right * star;
    desktop.click(window.on_screen({between + 1, field.rect.centre().y}));
    window.settle();
    EXPECT_EQ(colour_at(between), cursor) << secret;
    desktop.type("X");
    window.press("Report");
    EXPECT_THAT(told(), testing::HasSubstr(" secret=" + typed_there + " ")) << secret;
  }
}

TEST_F(Toolkit, MenusSkipInactiveEntriesAndNest) {
  window.pick("Menu", {"More", "Two"});
  window.pick("Split", {"More", "One"});
  window.press("Split");
  EXPECT_EQ(told(), "two\none\nfirst\n");
  EXPECT_FALSE(window.menu_of(Role::menu_button, "Menu").at(1).active);
  // Reading the menu's entries must not choose one.
  EXPECT_EQ(told(), "");
}

TEST_F(Toolkit, AMenuOpensRightBelowItsButton) {
  const auto button = window.get(Role::menu_button, "Menu");
  window.click(button);
  window.get(Role::menu_entry, "Never");
  constexpr Point first_entry{20, 32};
  // Measured from the button's lower left corner, so a menu that opened elsewhere would not have
  // its first entry under this click.
  desktop.click(window.on_screen(Point{button.rect.x, button.rect.bottom()} + first_entry));
  EXPECT_EQ(told(), "first\n");
}

TEST_F(Toolkit, AListReportsEveryClickAndScrolls) {
  window.click_row("row 2", 2);
  desktop.key("End");
  desktop.key("Down");
  // Clicking the selected row reports it again, but Down on the last row reports nothing.
  EXPECT_EQ(told(), "selected 2\nselected 2\nselected 29\n");
  constexpr int wheel_up = 4;
  window.click(window.get(Role::row, "row 29"), wheel_up);
  EXPECT_THAT(window.settle().labels(Role::row),
              ElementsAre("row 23", "row 24", "row 25", "row 26"));
}

TEST_F(Toolkit, NothingElseHappensUnderANotice) {
  window.press("Ask");
  const auto notice = desktop.notice();
  EXPECT_EQ(notice.messages(), "Two\nlines\nand a third");
  ::kill(program.pid(), SIGUSR1);
  window.click(window.get(Role::button, "Report"));
  EXPECT_EQ(told(), "");
  notice.press("No");
  // The signal is held back until the notice is answered, while the click on Report is lost for
  // good. Polling needs output() here, because told() would use up a partial answer.
  EXPECT_TRUE(eventually([&] { return program.output() == "answer 1\nsignal\n"; }))
      << program.output();

  told();
  for (const auto& [key, answer] : {std::pair("Return", "answer 0\n"), {"Escape", "answer 1\n"}}) {
    window.press("Ask");
    // Waits on the notice, so that the key does not go to the window below it.
    desktop.notice();
    desktop.key(key);
    EXPECT_EQ(told(), answer);
  }
}

TEST_F(Toolkit, AButtonTakesItsPopupDownUnlessItIsKeptOrPinned) {
  window.press("Popup...");
  auto popup = desktop.window("Popup");
  popup.press("Keep");
  EXPECT_TRUE(popup.settle().is_shown());
  popup.press("Plain");
  EXPECT_FALSE(popup.settle().is_shown());

  window.press("Popup...");
  popup = desktop.window("Popup");
  popup.click(popup.get(Role::pushpin));
  popup.press("Plain");
  EXPECT_TRUE(popup.settle().is_shown());
  // Destroy takes down even a pinned popup, and only the popup.
  popup.press("Destroy");
  EXPECT_FALSE(popup.settle().is_shown());
  EXPECT_TRUE(window.settle().is_shown());
}

TEST_F(Toolkit, F1ExplainsWhatThePointerIsOn) {
  // A heading can name several items, and the # line and the trailing blank line are not shown.
  // Ask has no heading of its own and gets the panel's text.
  files.write("gallery.info", ":panel\nThe panel.\n:other report\n# no\nThe report.\n\n:last\n");
  for (const auto& [button, text] : {std::pair("Report", "The report."), {"Ask", "The panel."}}) {
    // Keeps the keyboard on another item, so the help text can only come from the pointer's
    // position.
    window.focus(Role::text_field, "Name:");
    desktop.move_pointer(window.on_screen(window.get(Role::button, button).rect.centre()));
    desktop.key("F1");
    EXPECT_EQ(desktop.window("Help: Gallery").settle().text(), text);
  }
}

// A program that is woken does not keep its count of context switches, and one that spins is
// never asleep.
TEST_F(Toolkit, AnIdleWindowUsesNoProcessorTime) {
  window.fill("Name:", "x");
  window.settle();
  const auto process = "/proc/" + std::to_string(program.pid());
  const auto activity = [&] {
    const auto status = platform::read_file(process + "/status").value();
    // Empty unless the process sleeps; otherwise the rest of the status from the voluntary switch
    // count on, which takes in the involuntary count too.
    return status.find("State:\tS") == status.npos ? "" : status.substr(status.find("voluntary"));
  };
  const auto stays_asleep = [&] {
    // The inner wait returns early on any change, so this holds only if the counts stand still for
    // the full 1.5 seconds. The outer wait retries, as the program may still be finishing earlier
    // work.
    const auto before = activity();
    return !before.empty() &&
           !eventually([&] { return activity() != before; }, std::chrono::milliseconds(1500));
  };
  EXPECT_TRUE(eventually(stays_asleep));
}

class Canvas : public testing::TestWithParam<int> {};

TEST_P(Canvas, IsPaintedScrolledAndShownAgain) {
  // Built here and not in a fixture base, because the depth must be known when the gallery starts.
  RunningGallery gallery({.depth = GetParam()});
  const auto& desktop = gallery.desktop;
  const auto shows = [&](const Window& window, std::uint32_t color) {
    const Point centre = window.on_screen(window.get(Role::canvas).rect.centre());
    return eventually([&] { return desktop.pixel(centre) == color; });
  };
  gallery.window.press("Picture...");
  const auto picture = desktop.window("Picture");
  EXPECT_TRUE(shows(picture, 0xFF0000));

  desktop.drag(picture.on_screen({10, 20}), picture.on_screen({30, 40}), 2);
  gallery.window.settle();
  desktop.key("ctrl+c");
  desktop.key("BackSpace");
  // Control characters arrive as their ASCII codes: ctrl+c is 3 and BackSpace is 8.
  EXPECT_EQ(gallery.told(),
            "press 2 at 10,20\ndrag 2 at 30,40\nrelease 2 at 30,40\nkey 3\nkey 8\n");

  for (const auto* key : {"Next", "Next", "Right", "Right", "Right", "Right", "Right"})
    desktop.key(key);
  EXPECT_TRUE(shows(picture, 0x0000FF));
  desktop.key("Escape");
  EXPECT_FALSE(picture.settle().is_shown());
  gallery.window.press("Picture...");
  // Blue again, not the red of the first opening: the scroll position outlives hiding the window.
  EXPECT_TRUE(shows(desktop.window("Picture"), 0x0000FF));
  EXPECT_EQ(gallery.program.errors(), "");
}

// The same exact colours are expected at both depths, so the picture may use only colours that
// depth 8 can show exactly.
INSTANTIATE_TEST_SUITE_P(Depths, Canvas, testing::Values(8, 24));

}  // namespace
}  // namespace test
