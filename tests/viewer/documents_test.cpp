// Starting the viewer, its pipes, and text and pictures on the screen.
#include <csignal>

#include "tests/viewer/viewer_fixture.h"
#include "viewer/pictures/picture_file.h"
#include "viewer/pictures/reduction.h"

namespace viewer {
namespace {

TEST_F(Viewer, ByItselfShowsTheFileOnItsCommandLineAndLeavesItThere) {
  // A name without -f in front of it is not taken as a file.
  auto nothing = desktop.start(command({"bare-name"}));
  EXPECT_EQ(nothing.exit_code(), 1);
  EXPECT_EQ(nothing.errors(), "No file to view!\n");

  // Eight bytes, the size expected below: four for the accented word, one NUL and three for the
  // end. The pattern asks for at least one character where the NUL stands, so the text is not cut
  // off there.
  scratch.write("notes", "caf\xE9\0end"s);
  program.emplace(command({"-f", "notes"}));
  window = desktop.window(title + " Viewing TEXT file (notes)");
  EXPECT_THAT(window.text(), testing::MatchesRegex("café.+end"));
  EXPECT_EQ(window.field("Collection:") + window.field("Size (bytes):"), "<none>8");
  EXPECT_FALSE(window.find(Role::button, "Next file"));
  EXPECT_FALSE(is_active("Next page"));
  window.close();
  EXPECT_EQ(program->exit_code(), 0);
  EXPECT_TRUE(scratch.has("notes"));
}

TEST_F(Viewer, TakesDocumentsFromThePipeAndAsksForTheirNeighbours) {
  scratch.write("one", "first");
  scratch.write("two", "second");
  // The two numbers say whether there is a next and a previous document. The second record offers
  // only a next one, which is why Previous file is inactive until show sends its default of one
  // each.
  send("one", "ascii", 0, 1);
  send("two", "description", 1, 0);
  ASSERT_TRUE(eventually([&] { return window.text() == "second"; }));
  EXPECT_EQ(window.field("Collection:") + window.field("Document:"), "Notestwo");
  EXPECT_FALSE(is_active("Previous file"));
  window.press("Next file");
  EXPECT_EQ(next_message(), "NEXT DOC");
  show("one", "frame");
  window.press("Previous file");
  EXPECT_EQ(next_message(), "PREVIOUS DOC");

  window.close();
  EXPECT_EQ(program->exit_code(), 0);
  // Comes after the window is closed, so it is read only once the exit code has been collected.
  EXPECT_EQ(next_message(), "tessel: Forker starting...\n");
  // The file sent as a description outlives the viewer, while the other is gone.
  EXPECT_EQ(scratch.list(), std::vector{"two"s});
}

TEST_F(Viewer, LivesOnByItselfAfterAShutdownOrTheEndOfThePipe) {
  scratch.write("one", "first");
  for (const bool by_record : {true, false}) {
    // Ends the viewer of the previous pass, so that show starts a new one with new pipes.
    program.reset();
    show("one", "ascii");
    if (by_record) {
      send_message(to_viewer.get(), doc_change_msg::shutdown().encode());
      // Follows the shutdown into a pipe that is still open. The text must stay "first", so
      // nothing after the shutdown record is acted on.
      send("unread", "ascii");
    } else {
      to_viewer.close();
    }
    EXPECT_TRUE(eventually([&] { return !is_active("Next file") && !is_active("Previous file"); }));
    EXPECT_EQ(window.settle().text(), "first");
  }
}

TEST_F(Viewer, SaysWhatItCannotShowAndGoesOn) {
  // Sent rather than shown, since a refused document brings a notice that has to be answered.
  send("missing", "ascii");
  EXPECT_THAT(dismiss(), StartsWith("File not found!\nmissing"));
  EXPECT_EQ(window.title(), title + " <invalid document>");

  // Stops one byte short of the end of the depth: the last case adds hex 10 and gets the message
  // about a depth of 16. The s suffix keeps the NULs.
  const auto header = "\x59\xA6\x6A\x95\0\0\0\1\0\0\0\1\0\0\0"s;
  const std::pair<std::string, std::string> cases[] = {
      {"garbage", "Unrecognized file type"},
      {header.substr(0, 4) + std::string(8, '\x7F') + "\0\0\0\x08"s + std::string(16, '\0'),
       "Unrecognized file type"},
      {header + "\x10" + std::string(16, '\0'), "Cannot handle image depth of 16"},
  };
  for (const auto& [contents, reason] : cases) {
    scratch.write("bad", contents);
    send("bad", "picture");
    EXPECT_THAT(dismiss(), StartsWith("Couldn't load file!\nbad"));
    EXPECT_EQ(window.footer(), reason);
  }

  // Noise hardly compresses, so 5000 bytes end well before the 20,000 noisy pixels do. The nine
  // white rows come first in the file and survive the cut, and the point tested lies in them: a
  // damaged picture is shown as far as it goes.
  shell("pgmnoise 200 100 | pnmpad -top 9 -white | pamtogif | head -c 5000 >cut");
  show("cut", "picture");
  EXPECT_TRUE(canvas_shows({5, 5}, white_pixel));
}

TEST_F(Viewer, ANameThatBeginsWithADashIsNoOptionToZcatOrAFixer) {
  shell("ppmmake red 20 20 | pamtogif | compress -f >-dot.Z");
  show("-dot.Z", "picture");
  EXPECT_TRUE(canvas_shows({9, 9}, red_pixel));

  scratch.write_script("fixinterleaf", R"(echo "$1" >operand; cat <"$1" >"$2")");
  scratch.write("-page", "%!\n%  Copyright 1987 Interleaf, Inc.\n%%Page: 1 1\n");
  show("-page", "postscript");
  EXPECT_EQ(scratch.read("operand"), "./-page\n");
}

TEST_F(Viewer, PassesOverADocumentThatTheNextHasReplaced) {
  // Started by hand, because the process must exist before it can be stopped. While it is stopped
  // both records gather in the pipe, so it finds the second waiting when it takes up the first.
  start_piped();
  scratch.write("next", "text");
  ::kill(program->pid(), SIGSTOP);
  // No such file exists. If the viewer tried to open it, a notice would appear and nobody would
  // dismiss it.
  send("removed", "postscript");
  send("next", "ascii");
  ::kill(program->pid(), SIGCONT);
  EXPECT_TRUE(eventually([&] { return window.text() == "text"; })) << desktop.describe();
}

TEST_F(Viewer, APictureLargerThanTheWindowScrolls) {
  // Stacks 600 red rows on 1400 blue ones. The view is shorter than the red part, so blue at its
  // top corner proves a scroll of at least 600 rows.
  shell("ppmmake red 900 600 >top; ppmmake blue 900 1400 | pnmcat -tb top - | pnmtorast >tall");
  show("tall", "picture");
  EXPECT_EQ(window.title(), title + " Viewing GIF file (tall)");
  EXPECT_FALSE(is_active("Next page"));
  EXPECT_TRUE(canvas_shows({0, 0}, red_pixel));
  EXPECT_LT(window.get(Role::canvas).rect.height, 600);
  // Button 5 is the downward turn of the mouse wheel, here given 20 times.
  desktop.click(in_canvas({50, 50}), 5, 20);
  EXPECT_TRUE(canvas_shows({0, 0}, blue_pixel));
}

TEST_F(Viewer, TheTextViewKeepsItsSizeAcrossOtherDocuments) {
  shell("echo text >text; ppmmake red 9 9 | pamtogif >small");
  show("text", "ascii");
  window.resize({900, 700});
  // The resize reaches the viewer some time after the request. Moving on earlier could let the old
  // size be the one it keeps for text.
  ASSERT_TRUE(eventually([&] { return window.get(Role::text_view).rect.width == 900; }));
  show("small", "picture");
  EXPECT_TRUE(eventually([&] { return window.rect().height < 300; }));
  show("text", "ascii");
  EXPECT_TRUE(eventually([&] { return window.rect().size() == toolkit::Size{900, 700}; }));
}

TEST_F(Viewer, TurnsThePagesOfATiff) {
  shell(
      "for c in red white blue; do ppmmake $c 40 40 | pamtotiff -color -truecolor >$c; done;"
      "tiffcp red white blue pages");
  show("pages", "picture");
  EXPECT_EQ(window.title(), title + " Viewing TIFF file (pages)");
  EXPECT_EQ(window.right_footer(), "Page 1 of 3");
  EXPECT_FALSE(is_active("Previous page"));
  // The second press does not wait for the first page to appear; neither may be lost.
  window.press("Next page");
  window.press("Next page");
  EXPECT_TRUE(reaches_page("Page 3 of 3") && canvas_shows({9, 9}, blue_pixel));
  EXPECT_FALSE(is_active("Next page"));

  // The line break submits the number. The refusal leaves page 3 in place and empties the field,
  // which is why the joined text below ends after the footer.
  window.fill("Goto page:", "5\n");
  EXPECT_EQ(window.settle().footer(), "No more pages!");
  EXPECT_EQ(window.right_footer() + window.field("Goto page:"), "Page 3 of 3");
  desktop.key("Home");
  EXPECT_TRUE(reaches_page("Page 1 of 3") && canvas_shows({9, 9}, red_pixel));
  desktop.key("Next");
  EXPECT_EQ(window.settle().right_footer(), "Page 2 of 3");

  // Page 3 was on the screen before, yet turning to it again needs the file, so its removal has to
  // be reported.
  shell("rm pages");
  window.press("Next page");
  EXPECT_EQ(window.settle().footer(), "Invalid TIFF file???");
}

// At this depth a pixel is an index into a colormap, so a picture with many colours has to be
// reduced first.
class ViewerOn8Bits : public Viewer {
 protected:
  ViewerOn8Bits() : Viewer({.depth = 8}) {}
};

TEST_F(ViewerOn8Bits, ShowsTheReducedPictureInAColormapOfItsOwn) {
  // A gradient over 7260 pixels has far more than the 256 colours that eight bits can index.
  shell("pamgradient red green blue white 121 60 | pamtopnm | pnmtorast >many");
  show("many", "picture");
  const auto picture = read_picture(scratch.path("many"), {}).value().image;
  // The expected colours come from the viewer's own reduction, widened to 24 bits. What is tested
  // is therefore the way to the screen and the colormap, not the choice of colours.
  const auto reduced = expand8to24(gen_image(picture, {.depth = 8}, {}).value());
  EXPECT_TRUE(eventually([&] {
    const auto seen = screenshot({121, 60});
    for (int i = 0; i < 121 * 60; ++i) {
      if (seen.colour_at(i % 121, i / 121) != reduced.colour_at(i % 121, i / 121)) return false;
    }
    return true;
  }));

  // A page follows the picture in the same window and needs its own blue and white, whatever the
  // picture's colormap held. The blue square is 99 points wide, about 117 pixels at 85 dots per
  // inch, so column 9 is inside and column 200 outside.
  scratch.write("page", postscript({"0 0 1 setrgbcolor 0 700 99 99 rectfill"}));
  show("page", "postscript");
  EXPECT_TRUE(canvas_shows({9, 9}, blue_pixel) && canvas_shows({200, 9}, white_pixel));
}

TEST_F(ViewerOn8Bits, ACaptureReadsEachWindowThroughItsOwnColormap) {
  auto* display = desktop.connection();
  const auto root = DefaultRootWindow(display);
  // Gives each window a colormap with all cells writable, which XStoreColor needs, and stores the
  // colour in the cell that the window's background uses.
  const auto cover = [&](int x, unsigned width, XColor colour) {
    XSetWindowAttributes look{.background_pixel = colour.pixel};
    look.colormap = XCreateColormap(display, root, DefaultVisual(display, 0), AllocAll);
    colour.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(display, look.colormap, &colour);
    const auto made = XCreateWindow(display, root, x, 0, width, 9, 0, CopyFromParent, InputOutput,
                                    nullptr, CWBackPixel | CWColormap, &look);
    XMapWindow(display, made);
    return made;
  };
  // Both windows use pixel value 7, red in one map and blue in the other, so only the right map
  // can tell them apart. The back one spans columns 0 to 19, and the front one covers it from
  // column 10.
  const auto back = cover(0, 20, {.pixel = 7, .red = 0xFFFF});
  cover(10, 20, {.pixel = 7, .blue = 0xFFFF});

  // Starts one column left of the screen, so image column n is screen column n - 1. Column 0 is
  // off the screen and black, column 10 is screen column 9 and still red, and column 11 is screen
  // column 10, where the blue window begins.
  const WindowCapture both(display, root, {-1, 0, 25, 5});
  EXPECT_TRUE(both.mvIsMultiVis());
  const auto image = both.CreateImageFromImg().value();
  EXPECT_EQ((std::array{image.colour_at(0, 0).packed(), image.colour_at(10, 0).packed(),
                        image.colour_at(11, 0).packed()}),
            (std::array{black_pixel, red_pixel, blue_pixel}));
  // These five columns lie left of the covering window, so a single colormap is enough.
  const WindowCapture one(display, back, {0, 0, 5, 5});
  EXPECT_FALSE(one.mvIsMultiVis());
  EXPECT_EQ(one.mvDepth(), 8);
  EXPECT_NE(one.mvColormap(), both.mvColormap());
}

}  // namespace
}  // namespace viewer
