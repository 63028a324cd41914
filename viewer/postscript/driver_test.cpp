/*
 * Drives a Driver from file to finished raster with each of two renderers. The PostScriptPages
 * tests run a real interpreter through DpsRenderer and look at pixels; most WindowServerPages
 * tests connect ServerRenderer to a scripted server, whose exchanges pair a text to wait for with
 * the bytes to answer, and look at what the server heard. Both use a surface that keeps the page
 * in memory. Notices are read with take_notice, which also clears them, so the order of the checks
 * matters.
 */
#include "viewer/postscript/driver.h"

#include <gmock/gmock.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/environment.h"
#include "tests/support/scratch.h"
#include "viewer/postscript/dps_renderer.h"
#include "viewer/postscript/server_renderer.h"
#include "viewer/postscript/server_templates.h"
#include "viewer/pswire/open_server.h"
#include "viewer/pswire/test_scripts.h"

namespace viewer {
namespace {

using namespace std::literals;
using pswire::scripts::admitting;
using pswire::scripts::tag;
using testing::HasSubstr;
using testing::Not;

// Keeps the latest paper and page for the tests to examine. The two ids are arbitrary but
// distinct, so that they can be recognised among the bytes sent to a server.
struct MemorySurface : PageSurface {
  void new_raster(const Paper& made) override { paper = made; }
  void store(pr_image stored) override { page = std::move(stored); }
  unsigned long pixmap() const override { return 0x11; }
  unsigned long window() const override { return 0x22; }
  void recreate_AAcanvas(bool on) override { antialiased = on; }

  bool is_black(int x, int y) const {
    return page.depth == 1 ? page.bit_at(x, y) : page.colour_at(x, y) == black;
  }
  /// The rows in which a run of inked rows begins.
  int text_lines() const {
    int lines = 0;
    bool previous = false;
    for (int y = 0; y < page.height; ++y) {
      // Three bytes a pixel, so this is for colour pages only. A row is inked when one of its
      // bytes is below white; blank, inked, inked, blank, inked counts as 2 lines.
      const auto pixels = page.row(y).first(page.width * 3);
      const bool inked = std::ranges::min(pixels) < white.red;
      lines += inked && !previous ? 1 : 0;
      previous = inked;
    }
    return lines;
  }

  Paper paper;
  pr_image page;
  bool antialiased = false;
};

// An inch wide, and an inch from the left and bottom edges, so its middle is at 108 points. At 85
// dpi that is 127.5 pixels, which puts it near x 127 and y 935 - 127.5, or 807.
constexpr auto square = "72 72 72 72 rectfill showpage\n";

// Ends the prolog with its comment and starts each page with one, so the pages can be found
// without running the document.
std::string document_of(const std::vector<std::string>& pages, const std::string& prolog = "") {
  auto text = "%!PS-Adobe-3.0\n" + prolog + "\n%%EndProlog\n";
  for (const auto& page : pages) text += "%%Page: ? ?\n" + page + "\n";
  return text;
}

// The members are built from top to bottom, and each takes references to earlier ones, so their
// order has to stay: surface, renderer, progress, driver.
class PostScriptPages : public testing::Test {
 protected:
  void open(const std::string& text) { ASSERT_TRUE(driver.newfile(scratch.write("-a.ps", text))); }

  test::ScratchDirectory scratch;
  MemorySurface surface;
  DpsRenderer renderer{surface};
  std::string footer;
  // Messages and complaints both land in `footer`, one after the other with nothing between.
  Progress progress{[this](const std::string& text) { footer += text; }};
  Driver driver{renderer, progress, progress};
};

TEST_F(PostScriptPages, PaperResolutionAndOrientationShapeTheRaster) {
  const struct {
    Properties properties;
    int width, height, depth;
    int x, y;  // The middle of the square.
  } cases[] = {
      {{}, 722, 935, 24, 127, 807},
      {{.orientation = Orientation::left}, 935, 722, 24, 807, 595},
      {{.orientation = Orientation::right}, 935, 722, 24, 127, 127},
      {{.orientation = Orientation::upside_down}, 722, 935, 24, 595, 127},
      {{.paper = 3, .dpi_index = 2}, 826, 1169, 24, 150, 1019},
      {{.paper = 4, .dpi_index = 3}, 874, 1240, 1, 225, 1015},
      {{.paper = 2, .dpi_index = 5}, 4677, 6614, 1, 600, 6014},
  };
  // The page tries to undo the viewer's matrix and to choose a page size of its own. The square
  // must still appear where the viewer's paper puts it.
  open(document_of({"grestoreall initmatrix << /PageSize [99 99] >> setpagedevice "s + square}));
  for (const auto& [properties, width, height, depth, x, y] : cases) {
    driver.apply(properties);
    ASSERT_EQ(driver.take_notice(), nullptr);
    const auto& page = surface.page;
    ASSERT_EQ(std::tuple(page.width, page.height, page.depth), std::tuple(width, height, depth));
    EXPECT_TRUE(surface.is_black(x, y)) << x << "," << y;
    // The mirrored points must be white, or a page flipped in one direction could pass. For the
    // first case they are (127, 128) and (595, 807).
    EXPECT_FALSE(surface.is_black(x, height - y) || surface.is_black(width - x, y));
  }
  open(document_of({square}));
  EXPECT_EQ(surface.page.width, 722) << "a new document has the default properties";
}

TEST_F(PostScriptPages, EachPageStartsWhiteAndKnowsTheProlog) {
  // Page 2 uses a procedure from the prolog, which is sent when the run starts and not again for
  // this page.
  open(document_of({square, "red"}, "/red { 1 0 0 setrgbcolor 0 0 9 9 rectfill } def"));
  driver.GotoPage(2);
  // Nine points are about 10.6 pixels, so the red square covers the rows from about 924 down to
  // the bottom edge at 935.
  EXPECT_EQ(surface.page.colour_at(3, 930), (Colour{255, 0, 0}));
  EXPECT_EQ(surface.page.colour_at(127, 807), white);
}

TEST_F(PostScriptPages, ADocumentMaySetUpItsPrinter) {
  // The square must outlive erasepage and quit, which do nothing here, and the real showpage,
  // which is fetched from systemdict past its replacement. In the prolog, flushfile on currentfile
  // must not swallow the rest of the job.
  open(document_of({"72 72 72 72 rectfill erasepage quit systemdict /showpage get exec"},
                   "serverdict begin 0 exitserver statusdict begin 0 0 setpassword pop a4tray "
                   "1 setpapertray 0 0 setmargins end a4 1 2 stack clear currentfile flushfile"));
  EXPECT_EQ(driver.take_notice(), nullptr);
  EXPECT_TRUE(surface.is_black(127, 807));
}

TEST_F(PostScriptPages, AnErrorIsToldOnceAndSpoilsOnlyItsPage) {
  // The undefined name fails after the square is drawn, so the square is still in the picture. The
  // second page leaves a mark on the stack, which is no error.
  open(document_of({"72 72 72 72 rectfill nonsense", "mark"}));
  EXPECT_EQ(driver.take_notice(), &trouble::postscript_error);
  EXPECT_EQ(driver.take_notice(), nullptr);
  EXPECT_TRUE(surface.is_black(127, 807));
  // The error closed the interpreter, so this page also shows that a new run is started for it.
  driver.GotoPage(2);
  EXPECT_EQ(driver.take_notice(), nullptr);
  EXPECT_FALSE(surface.is_black(127, 807));

  open("\x01\x02 junk\n");
  EXPECT_EQ(footer, "It is missing '%!'and it looks like a binary file.");
}

TEST_F(PostScriptPages, AnEndlessLoopTimesOutWhenRenderingAndWhenCounting) {
  for (const bool counting : {false, true}) {
    open(document_of({square, "{} loop"}));
    driver.apply({.timeout = 2s, .ignore_comments = counting});
    // Page 1 is harmless, so rendering meets the loop only here; counting runs the whole document
    // and meets it inside apply.
    if (!counting) driver.GotoPage(2);
    EXPECT_EQ(driver.take_notice(), &trouble::interpreter_timed_out);
    // With no child left waitpid returns -1. An interpreter still running would give 0, and one
    // that ended without being waited for would give its process id.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  }
}

TEST_F(PostScriptPages, TheInterpreterFindsThePagesOfAFileWithoutComments) {
  const auto filler = "%" + std::string(100000, '-') + "\n";
  // Three pages by showpage alone. The `restore` after the first must not take back the count, the
  // filler puts the page ends far apart, and the last showpage ends the file without a newline.
  open("%!\nsave showpage restore " + filler + square + "(end) pop showpage");
  EXPECT_EQ(driver.take_notice(), &trouble::no_page_comments);
  EXPECT_EQ(driver.NumberOfPages(), 1);

  driver.apply({.ignore_comments = true});
  ASSERT_EQ(driver.NumberOfPages(), 3);
  // The square belongs to page 2. If the first end were placed too late, it would show up here.
  EXPECT_FALSE(surface.is_black(127, 807));
  driver.GotoPage(2);
  EXPECT_TRUE(surface.is_black(127, 807));
  EXPECT_EQ(driver.take_notice(), nullptr);
  // The page comment is added when printing, as the document has none. The text starts right at
  // "(end)", so the blank after the second showpage belongs to page 2.
  EXPECT_EQ(driver.PrintPage(PageRange{3, 3}), "%%Page: 3\n(end) pop showpage");
  EXPECT_EQ(driver.PrintPage(PageRange{3, 4}), std::nullopt);

  // Counting stops at the undefined name, so the third showpage never runs, but the two pages
  // before it are kept. Page 1 then renders well and does not clear the notice.
  open("%!\nshowpage showpage nonsense showpage\n");
  driver.apply({.ignore_comments = true});
  EXPECT_EQ(driver.NumberOfPages(), 2);
  EXPECT_EQ(driver.take_notice(), &trouble::postscript_error);
}

TEST_F(PostScriptPages, WithoutADocumentAMessageIsShownAndBrokenToFit) {
  open(document_of({square}, "nonsense"));
  // Drops the notice of the faulty prolog, so that the next check sees only what unload_document
  // causes.
  driver.take_notice();
  driver.unload_document();
  EXPECT_EQ(driver.take_notice(), nullptr);
  EXPECT_EQ(surface.text_lines(), 3);
  EXPECT_EQ(driver.PrintPage(std::nullopt), std::nullopt);

  const auto wide = std::string(20, 'H') + " " + std::string(20, 'H') + " " + std::string(30, 'H');
  renderer.start_run({}, "");
  renderer.no_page({wide, std::string(30, 'H'), std::string(30, 'H')});
  EXPECT_EQ(renderer.finish_page(), nullptr);
  // PlenarNoPage shows one line for each of its three strings and then what is left over. A fourth
  // line therefore means that text too wide for one line was carried on to the next.
  EXPECT_EQ(surface.text_lines(), 4);
}

TEST_F(PostScriptPages, AFixerRewritesTheDocumentsThatCallForIt) {
  const auto frame = document_of({square}, "% FrameMaker PostScript Prolog 2.0");
  // The scratch directory comes first, so scripts written there serve as the fixers, while the
  // rest of PATH still finds `cat` and `sed`.
  const test::ScopedVariable path("PATH", scratch.path() + ":" + *platform::environment("PATH"));
  open(frame);
  EXPECT_EQ(driver.PrintPage(std::nullopt), frame) << "the fixer is missing";

  // This fixer is a filter. The page comment that it adds makes two pages, which shows that its
  // output is scanned again.
  scratch.write_script("fixframe", "cat; echo %%Page: 2");
  open(frame);
  EXPECT_EQ(driver.NumberOfPages(), 2);

  // This fixer gets two paths. It halves the square's numbers and notes the name of its output
  // file for the checks below.
  scratch.write_script("fixinterleaf",
                       "sed s/72/36/g \"$1\" >\"$2\"; printf %s \"$2\" >" + scratch.path("copy"));
  open(document_of({square}, "%  Copyright 1987 Interleaf, Inc."));
  // The halved square reaches from 42.5 to 85 pixels from the left and bottom edges, so this point
  // is inside it and outside the square of the original text.
  EXPECT_TRUE(surface.is_black(60, 870));
  EXPECT_THAT(scratch.read("copy"), testing::StartsWith("/tmp/fixed."));
  const auto first_copy = scratch.read("copy");
  EXPECT_FALSE(std::filesystem::exists(first_copy));
  // A change of ignore_comments rebuilds the page table, which runs the fixer once more.
  driver.apply({.ignore_comments = true});
  EXPECT_NE(scratch.read("copy"), first_copy) << "a name that others could foresee";
}

// What a renderer sends after a page; the answer tag(0) tells it that the server has caught up.
constexpr auto synch = "\n0 _tagprint\n";

// The control connection of a server with this antialiasing factor, for so many runs.
test::Script control_script(int runs, char factor = 0) {
  test::Script script;
  for (int run = 0; run < runs; ++run) {
    // Asked once at the start of each run. The default factor of 0 means that the server offers no
    // antialiasing.
    script.push_back({"3 _tagprint", tag(3) + "\x80" + factor});
    script.push_back({synch, tag(0)});
  }
  return admitting(script);
}

// Script 0 plays the control connection, and each later one the connection of one run or one
// count, in the order in which they are opened. The constructor already renders page 1, which uses
// up script 1.
struct ServedDocument {
  explicit ServedDocument(std::vector<test::Script> scripts, const std::string& first_page = "one")
      : server(std::move(scripts)) {
    driver.newfile(scratch.write("a.ps", document_of({first_page, "two"}, "prolog")));
  }

  test::ScratchDirectory scratch;
  test::ScriptedServer server;
  std::string address = pswire::scripts::server_string(server);
  MemorySurface surface;
  ServerRenderer renderer{surface, address, pswire::ps_open_server(address, 30s).value()};
  Driver driver{renderer, {}, {}};
};

TEST(WindowServerPages, GetsThePrologOnceAndEachPageWhole) {
  // Three megabytes, so that the page has to arrive whole even if it takes many writes.
  const std::string large(3 << 20, 'x');
  ServedDocument served(
      {control_script(1), admitting({{synch, tag(1) + "\x92hi" + tag(0)}, {synch, tag(0)}})},
      large);
  served.driver.GotoPage(2);
  EXPECT_EQ(served.driver.take_notice(), nullptr);
  const auto heard = served.server.heard(1);
  EXPECT_TRUE(heard.ends_with("prolog\n%%EndProlog\n%%Page: ? ?\n\nPlenarStartPage\n" + large +
                              "\n%%Page: ? ?\n" + synch + "\nPlenarStartPage\ntwo\n" + synch));
  // The upright matrix at 85 dpi, 935 pixels down, and the pixmap.
  EXPECT_NE(heard.find("[\x8A\x01\x2E\x38 \xA4\0\0\0\0 \xA4\0\0\0\0 \x8A\xFE\xD1\xC8 "
                       "\x80\0 \x81\x03\xA7] \x80\x11 "sv),
            std::string::npos);
  EXPECT_FALSE(served.renderer.offers_antialiasing());
}

// No such server is at hand, but with its few operators faked, any interpreter can run the job.
TEST(WindowServerPages, TheJobIsSoundPostScript) {
  using platform::postscript::Context;
  const auto context = Context::create({722, 935, 85}, 60s);
  // The fakes of tagprint and typedprint store what they are given in `tag` and `value`, where the
  // questions below can reach it.
  context->write(
      "/findpackage {} def /beginpackage { pop } def /XLookupID {} def "
      "/setcanvas { pop } def /tagprint { userdict /tag 3 -1 roll put } def "
      "/typedprint { userdict /value 3 -1 roll put } def\n");
  auto job = server_templates::VXR_ps_start_serverloop();
  for (const auto* argument : {"1", "0", "0", "-1", "0", "935", "7", "1", "0", "0", "-1", "0",
                               "935", "false", "false", "false", "(path)"}) {
    // Each argument replaces the first two-character placeholder left, so the order of the list
    // matters and no argument may contain a percent sign. With too few placeholders, replace
    // throws.
    job.replace(job.find('%'), 2, argument);
  }
  context->write(job + server_templates::VXR_ps_start_page + "(hello) =");
  // 100 times the tag plus the length of the text: tag 1 and the six bytes of "hello" and its
  // newline give 106.
  EXPECT_EQ(context->ask("tag 100 mul value length add"), 106);
  EXPECT_EQ(context->ask("6 execmyuserobject round cvi"), 722);
  // Neither the job nor the page start may leave anything on the operand stack.
  EXPECT_EQ(context->ask("count"), 0);
}

TEST(WindowServerPages, WrongRepliesEndTheRunWithANotice) {
  // Tag 2 is an error of the document; the rest break the protocol. Tag 4 reports a page end,
  // which is right while counting but not while rendering.
  const std::pair<test::Exchange, Outcome> cases[] = {
      {{synch, tag(2) + "\x93"
                        "bad"},
       &trouble::postscript_error},
      {{synch, tag(9)}, &trouble::bad_reply_rendering},
      {{synch, tag(4) + "\x80\x01"}, &trouble::bad_reply_rendering},
      {{synch, "text"}, &trouble::bad_reply_rendering},
      {{synch, tag(1) + "\x80\x01"}, &trouble::bad_reply_rendering},
      {{synch, tag(1) + "\xA3\xFF\xFF\xFF\xFF", true}, &trouble::bad_reply_rendering},
      {{"prolog", "", true}, &trouble::bad_reply_rendering},
  };
  for (const auto& [exchange, outcome] : cases) {
    ServedDocument served({control_script(1), admitting({exchange})});
    EXPECT_EQ(served.driver.take_notice(), outcome) << exchange.reply;
    // The failed run was closed, so this page needs a new one, and the control script has no
    // exchange for it.
    served.driver.GotoPage(2);
    EXPECT_EQ(served.driver.take_notice(), &trouble::server_gone);
  }
  // The factor is answered with a string where a number belongs, so the run fails while starting.
  ServedDocument no_factor({admitting({{"3 _tagprint", tag(3) + "\x90"}}), admitting()});
  EXPECT_EQ(no_factor.driver.take_notice(), &trouble::bad_reply_starting);
}

TEST(WindowServerPages, ASilentServerTimesOutWithoutEndingTheViewer) {
  // The second run's script has no answer for the page, so only the time limit ends the wait.
  ServedDocument served({control_script(2), admitting({{synch, tag(0)}}), admitting()});
  served.driver.apply({.timeout = 2s});
  EXPECT_EQ(served.driver.take_notice(), &trouble::server_timed_out);
}

TEST(WindowServerPages, ReportsWhereThePagesEndEvenIfThatIsNonsense) {
  const auto page = admitting({{synch, tag(0)}});
  // The last end, 0x7F00 or 32512, is far beyond this document of 66 bytes. The pages are still
  // listed, and pages 2 and 3 print as bare page comments. The empty text under tag 1 in between
  // must be passed over.
  const auto ends = tag(4) + "\x80\x40" + tag(1) + "\x90" + tag(4) + "\x80\xFE" + tag(4) +
                    "\x81\x7F\x00"s + tag(0);
  // Counting opens a connection between the two rendering runs but asks nothing on the control
  // connection, hence two runs there and three scripts here.
  ServedDocument served({control_script(2), page, admitting({{"} bind exec", ends}}), page});
  served.driver.apply({.ignore_comments = true});
  EXPECT_EQ(served.driver.take_notice(), nullptr);
  EXPECT_THAT(served.server.heard(2), HasSubstr(served.scratch.path("a.ps")));
  EXPECT_THAT(served.driver.PrintPage(PageRange{2, 3}).value(),
              testing::EndsWith("%%Page: 2\n%%Page: 3\n"));
}

TEST(WindowServerPages, AreCountedInTheDocumentItselfWhenItsFixerFails) {
  const test::ScratchDirectory commands;
  // The fixer writes something and then fails, so its partial output must not be used. It needs
  // only what the shell has built in, as PATH holds nothing but this directory.
  commands.write_script("fixframe", "echo half; exit 1");
  const test::ScopedVariable path("PATH", commands.path());
  const auto page = admitting({{synch, tag(0)}});
  ServedDocument served(
      {control_script(3), page, page, admitting({{"} bind exec", tag(0)}}), page});
  const auto frame =
      served.scratch.write("frame.ps", document_of({"one"}, "% FrameMaker PostScript Prolog 2.0"));
  served.driver.newfile(frame);
  served.driver.apply({.ignore_comments = true});
  // Script 3 is the count: the constructor and newfile have each used one for a page.
  EXPECT_THAT(served.server.heard(3), testing::AllOf(HasSubstr(frame), Not(HasSubstr("/fixed."))));
}

TEST(WindowServerPages, AntialiasesOnAFinerRaster) {
  auto control = control_script(2, 4);
  // These two answers are for copy_page and repaint at the end. "?" is no tag, so the repainting
  // fails.
  control.push_back({"imagecanvas", tag(0)});
  control.push_back({"rectclip", "?"});
  const auto page = admitting({{synch, tag(0)}});
  ServedDocument served({control, page, page});
  EXPECT_THAT(served.server.heard(0), Not(HasSubstr("/Antialiased true")));
  served.driver.apply({.antialias = true});
  EXPECT_THAT(served.server.heard(0), HasSubstr("\x80\x22 XLookupID /Antialiased true"));
  EXPECT_TRUE(served.surface.antialiased && served.surface.paper.mono);
  // Four times 85 dpi is 340, and 8.5 inches of that are 2890 pixels; four times the rounded 722
  // would be 2888.
  EXPECT_EQ(served.surface.paper.pixw, 2890);
  EXPECT_EQ(served.renderer.copy_page({1, 2}, {}), nullptr);
  EXPECT_THAT(served.server.heard(0), HasSubstr("\x80\x01 \x81\x03\xA7 \x80\x02 add"));
  EXPECT_EQ(served.renderer.repaint({}, {}), &trouble::bad_reply_repainting);
}

}  // namespace
}  // namespace viewer
