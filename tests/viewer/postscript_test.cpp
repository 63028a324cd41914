// PostScript on the screen, with Ghostscript and with a scripted window server.

#include <sched.h>
#include <unistd.h>

#include "platform/files.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/pictures/picture_file.h"
#include "viewer/pictures/reduction.h"
#include "viewer/pswire/open_server.h"
#include "viewer/pswire/test_scripts.h"

namespace viewer {
namespace {

// The top left square inch of a letter page, which is 792 points high. At 85 dots per inch it
// covers 85 by 85 pixels.
constexpr auto corner = "0 720 72 72 rectfill showpage";

class ViewerPostScript : public Viewer {
 protected:
  using Viewer::Viewer;

  test::Window open_properties() const {
    window.pick("File", {"Properties..."});
    return desktop.window(title + " (props)");
  }

  /// Applies the properties and gets them out of the way.
  void apply(const test::Window& properties) const {
    properties.press("Apply");
    properties.settle().close();
    window.settle();
  }

  // Linux lists the process numbers of the main thread's children here. An unreadable file also
  // gives an empty text, so a test that relies on emptiness gains from seeing a child first.
  std::string children() const {
    const auto pid = std::to_string(program->pid());
    return platform::read_file("/proc/" + pid + "/task/" + pid + "/children").value_or("");
  }
};

TEST_F(ViewerPostScript, AManualPageLooksAsGhostscriptDrawsIt) {
  std::string manual = ".TH TESSEL 1\n";
  // Sixty sections fill three pages, so the one compared is neither first nor last.
  for (int i = 0; i < 60; ++i) {
    manual += ".SH PART " + std::to_string(i) + "\nSome \\fBbold\\fP and \\fIslanted\\fP words.\n";
  }
  scratch.write("manual", manual);
  // At 85 dots per inch a letter page measures 722 by 935 pixels. Page 2 alone is drawn, with
  // smoothed text, to match the page turned to below.
  shell(
      "groff -man -Tps -P-pletter manual >manual.ps;"
      "gs -q -dBATCH -dNOPAUSE -sDEVICE=ppmraw -g722x935 -r85 -dTextAlphaBits=4 -dFirstPage=2"
      "   -dLastPage=2 -sOutputFile=- manual.ps | pnmtorast >expected");
  const auto expected = read_picture(scratch.path("expected"), {}).value().image;
  const auto shown = gen_image(expected, {.depth = 24}, {}).value();

  show("manual.ps", "postscript");
  EXPECT_EQ(window.title(), title + " Viewing PostScript file (manual.ps)");
  EXPECT_EQ(window.right_footer(), "Page 1 of 3");
  window.press("Next page");
  ASSERT_TRUE(reaches_page("Page 2 of 3"));
  EXPECT_TRUE(eventually([&] {
    // Compares the upper 700 of the 935 rows at full width, pixel by pixel; capturing anew on each
    // try allows for a page that is still being painted.
    const auto seen = screenshot({722, 700});
    for (int i = 0; i < 722 * 700; ++i) {
      if (seen.colour_at(i % 722, i / 722) != shown.colour_at(i % 722, i / 722)) return false;
    }
    return true;
  }));
}

TEST_F(ViewerPostScript, KeysTurnThePagesAndTheMouseMovesThem) {
  scratch.write("pages", postscript({"1 0 0 setrgbcolor "s + corner, "", corner}));
  show("pages", "postscript");
  // Moves the page 100 right and 50 down, so its corner lies at (100, 50). One pixel to the left
  // or above is the black backdrop; (300, 50) is on the page but beyond the red square, which ends
  // at column 185.
  desktop.drag(in_canvas({200, 200}), in_canvas({300, 250}));
  EXPECT_TRUE(canvas_shows({100, 50}, red_pixel) && canvas_shows({99, 60}, black_pixel) &&
              canvas_shows({300, 49}, black_pixel) && canvas_shows({300, 50}, white_pixel));

  // From page 1 the keys lead to the pages listed. Space on page 3 and Prior on page 1 have
  // nowhere to go, which accounts for the two bells.
  const std::pair<const char*, int> keys[] = {{"space", 2},     {"End", 3},  {"space", 3},
                                              {"BackSpace", 2}, {"Next", 3}, {"Home", 1},
                                              {"Prior", 1}};
  for (const auto& [key, page] : keys) {
    desktop.key(key);
    EXPECT_EQ(window.settle().right_footer(), "Page " + std::to_string(page) + " of 3") << key;
  }
  EXPECT_EQ(window.bells(), 2);
  EXPECT_TRUE(canvas_shows({100, 50}, red_pixel)) << "the page stays where it was put";
  // Button 2 puts the dragged page back, with its red corner at the origin of the canvas.
  desktop.click(in_canvas({0, 0}), 2);
  EXPECT_TRUE(canvas_shows({0, 0}, red_pixel));

  window.fill("Goto page:", "9\n");
  EXPECT_THAT(dismiss(), StartsWith("Invalid page number\n9"));
  window.fill("Goto page:", "3\n");
  EXPECT_TRUE(reaches_page("Page 3 of 3") && canvas_shows({9, 9}, black_pixel));
  desktop.click(in_canvas({9, 9}));
  // Gives up the document altogether: the title falls back and no interpreter is left running.
  desktop.key("ctrl+c");
  EXPECT_EQ(window.settle().title(), title + " <invalid document>");
  EXPECT_EQ(children(), "");
}

TEST_F(ViewerPostScript, PropertiesLastUntilTheNextDocument) {
  // Has no structuring comments, hence the notice and the count of one page for two showpage
  // operators.
  scratch.write("plain", "%!\n0 0 72 72 rectfill showpage showpage\n");
  scratch.write("next", postscript({corner}));
  send("plain", "postscript");
  EXPECT_THAT(dismiss(), HasSubstr("\"Ignore PostScript Structuring Comments\" option"));
  EXPECT_TRUE(reaches_page("Page 1 of 1"));

  auto properties = open_properties();
  EXPECT_FALSE(properties.get(Role::option, "").active) << "AntiAlias";
  properties.choose("Ignore PostScript Structuring Comments:", "");
  properties.choose("Orientation:", "Right");
  // The square inch at the lower left turns to the upper left and grows to 150 pixels, so column
  // 140 is inside it and column 160 outside. At 85 dots per inch both would be white.
  properties.choose("DPI:", "150");
  apply(properties);
  EXPECT_TRUE(reaches_page("Page 1 of 2"));
  EXPECT_TRUE(canvas_shows({140, 140}, black_pixel) && canvas_shows({160, 140}, white_pixel));

  properties = open_properties();
  // Defaults and Reset change only the form. Reset brings back 150, the value last applied, not
  // the one the window first opened with.
  properties.press("Defaults");
  EXPECT_EQ(properties.settle().chosen("DPI:"), std::vector{"85"s});
  properties.press("Reset");
  EXPECT_EQ(properties.settle().chosen("DPI:"), std::vector{"150"s});
  show("next", "postscript");
  EXPECT_EQ(properties.settle().chosen("Orientation:"), std::vector{"Upright"s});
  // Back at 85 dots per inch the black square ends between columns 80 and 90, so the new page is
  // drawn with the defaults and not merely listed with them.
  EXPECT_TRUE(canvas_shows({80, 80}, black_pixel) && canvas_shows({90, 80}, white_pixel));
}

TEST_F(ViewerPostScript, AnErrorIsToldOnceAndTheViewerLives) {
  // The first page draws its square before it tries to delete its own file. That attempt must
  // fail, leaving both the square and the file. The empty second page shows that turning on brings
  // no second notice, and the third fails anew.
  scratch.write("bad", postscript({corner + " (bad) deletefile"s, "", "nonsense"}));
  send("bad", "postscript");
  EXPECT_THAT(dismiss(), StartsWith("A PostScript error was found in this file."));
  EXPECT_TRUE(canvas_shows({9, 9}, black_pixel) && scratch.has("bad"));
  window.press("Next page");
  EXPECT_TRUE(reaches_page("Page 2 of 3"));
  window.press("Next page");
  EXPECT_THAT(dismiss(), StartsWith("A PostScript error"));
  scratch.write("text", "words");
  show("text", "ascii");
  EXPECT_EQ(window.text() + window.right_footer(), "words");
}

TEST_F(ViewerPostScript, AnEndlessLoopEndsTheInterpreterAndThenTheViewer) {
  scratch.write("loop", postscript({corner, "{} loop"}));
  show("loop", "postscript");
  const auto properties = open_properties();
  const auto slider = properties.get(Role::slider, "Job Timeout (sec):").rect;
  // The left end of the slider stands for its smallest value, 5 seconds, which keeps the wait for
  // the timeout short.
  desktop.click(properties.on_screen({slider.x, slider.centre().y}));
  ASSERT_EQ(properties.settle().get(Role::slider, "Job Timeout (sec):").value, "5");
  apply(properties);
  // Shows that an interpreter is running, so that the empty list after the timeout means it was
  // ended.
  EXPECT_NE(children(), "");
  window.press("Next page");
  // Held open instead of dismissed at once, because the children are checked before Ok lets the
  // viewer exit.
  const auto notice = desktop.notice();
  EXPECT_THAT(notice.messages(), StartsWith("Job timed out!"));
  EXPECT_EQ(children(), "");
  notice.press("Ok");
  EXPECT_EQ(program->exit_code(), 214);
}

// A page that is all red, larger than any view.
const std::string red_page = postscript({"1 0 0 setrgbcolor 0 0 2000 2000 rectfill showpage"});

// The window manager settles a frame's new size later than the program asks for it.
class ViewerManaged : public ViewerPostScript {
 protected:
  ViewerManaged() : ViewerPostScript({.window_manager = true}) {}
};

TEST_F(ViewerManaged, APageFillsTheViewAfterTextAndOnTheFirstTime) {
  scratch.write("red", red_page);
  scratch.write("text", "words\n");
  // Counts the red pixels of the whole canvas at its present size. The size is asked for on every
  // try, since it may still be changing.
  const auto red_in_view = [this] {
    const auto size = window.get(Role::canvas).rect.size();
    const auto seen = screenshot(size);
    int red = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) red += seen.colour_at(x, y) == Colour{255, 0, 0};
    }
    return std::pair{red, size.width * size.height};
  };
  // The empty name skips the text, so the first pass shows the page as the very first document and
  // the second shows it after a text.
  for (const auto* before : {"", "text"}) {
    SCOPED_TRACE(before);
    if (*before != '\0') show(before, "ascii");
    show("red", "postscript");
    // The outline may show the text's view for a moment yet.
    std::pair<int, int> counted;
    EXPECT_TRUE(eventually([&] {
      counted = red_in_view();
      // All red is not enough, as a small view would also pass; the view must exceed 420,000
      // pixels as well.
      return counted.first == counted.second && counted.second > 600 * 700;
    })) << counted.first
        << " of " << counted.second;
  }
}

using pswire::scripts::admitting;
using pswire::scripts::tag;
// The scripts below answer this text with tag 0, or with nonsense to provoke an error.
constexpr auto synch = "\n0 _tagprint\n";

// Ghostscript is out of reach, and the screen is of the kind on which the server antialiases.
class ViewerWindowServer : public ViewerPostScript {
 protected:
  // The new host name is confined to a namespace of the test's own. Where the system does not
  // permit that, the name is left alone.
  ViewerWindowServer() : ViewerPostScript({.depth = 8}) {
    search_path = scratch.path();
    scratch.write("pages", postscript({"one", "two"}));
    // The viewer looks for the server under this machine's name, whatever that resolves to.
    if (::unshare(CLONE_NEWUTS) == 0)
      std::ignore = ::sethostname("localhost", "localhost"sv.size());
  }

  // The port is 2000 plus the display number, so display :7 gives 2007 and tests on different
  // displays do not collide.
  test::ScriptedServer serve(std::vector<test::Script> scripts) const {
    return test::ScriptedServer(std::move(scripts), 2000 + std::stoi(desktop.name().substr(1)),
                                std::stoul(pswire::server_for_display(desktop.name()).value()));
  }
};

TEST_F(ViewerWindowServer, IsTriedWithoutGhostscriptAndAgainAfterAFailure) {
  // No server listens yet. The failure gives two notices, which must be dismissed in this order,
  // and one message on the pipe.
  send("pages", "postscript");
  EXPECT_THAT(dismiss(), StartsWith("Can't contact the Tolvu display\nView aborted!"));
  EXPECT_THAT(dismiss(), StartsWith("Couldn't initialize PostScript!"));
  EXPECT_EQ(next_message(), "Can't contact the Tolvu display\n");

  // Here the s suffix matters, since the reply ends in a NUL. The second script answers the first
  // page properly and the second with nonsense, so the error comes only after Next page.
  const auto server = serve({admitting({{"3 _tagprint", tag(3) + "\x80\x00"s}, {synch, tag(0)}}),
                             admitting({{synch, tag(0)}, {synch, "nonsense"}})});
  send("pages", "postscript");
  ASSERT_TRUE(reaches_page("Page 1 of 2"));
  EXPECT_THAT(server.heard(1), HasSubstr("PlenarStartPage\none\n"));
  window.press("Next page");
  EXPECT_THAT(dismiss(),
              StartsWith("Unknown response recieved from Tolvu Server!\nAborting view!"));
  EXPECT_TRUE(reaches_page("Page 2 of 2"));
}

TEST_F(ViewerWindowServer, PaintsAnAntialiasedPageItselfInASecondCanvas) {
  const test::Exchange factor{"3 _tagprint", tag(3) + "\x80\x02"};
  const test::Exchange done{synch, tag(0)};
  auto control = admitting({factor, done, factor});
  // How often the viewer will ask is not fixed, so a hundred further answers keep the script from
  // running out.
  control.insert(control.end(), 100, done);
  // The third script is there for the second canvas, which comes into use when AntiAlias is
  // applied.
  const auto server = serve({control, admitting({done}), admitting({done})});
  show("pages", "postscript");
  const auto properties = open_properties();
  properties.choose("AntiAlias:", "");
  apply(properties);
  EXPECT_EQ(window.get(Role::canvas).help_key, "plenar:MainWindowInfo");
  // The help key tells which canvas is in place; the clipping request then shows that the first
  // connection was put to use for it.
  EXPECT_TRUE(eventually([&] { return server.heard(0).find("rectclip") != std::string::npos; }));
  EXPECT_TRUE(desktop.notices().empty());
}

}  // namespace
}  // namespace viewer
