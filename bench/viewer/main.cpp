// The viewer's speed beside netpbm's and Ghostscript's. Run
// build/default/bench/viewer/viewer_bench; it makes its own documents, and fails when a ratio is
// over its limit.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "tests/support/display/desktop.h"
#include "viewer/pictures/picture_file.h"
#include "viewer/pictures/reduction.h"
#include "viewer/postscript/dps_renderer.h"
#include "viewer/postscript/driver.h"
#include "viewer/protocol/messages.h"

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// An odd number, so that times[7 / 2], the fourth of seven sorted times, is the true median. The
// Home and End presses in the text test rely on it too.
constexpr int rounds = 7;
// The most that the viewer's time may be, as a multiple of the other program's: half as long again
// for a picture, and no longer at all for a page.
constexpr double picture_limit = 1.5;
constexpr double page_limit = 1.0;

double median_time(const std::function<void()>& work) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(Milliseconds(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  return times[rounds / 2];
}

// Drops every raster it is given and has no window or pixmap, so that pages can be drawn without a
// display and the time is that of the drawing.
struct UnseenSurface : viewer::PageSurface {
  void new_raster(const viewer::Paper&) override {}
  void store(viewer::pr_image) override {}
  unsigned long pixmap() const override { return 0; }
  unsigned long window() const override { return 0; }
  void recreate_AAcanvas(bool) override {}
};

class Bench {
 public:
  void pictures() {
    // The inputs are made once, before any timing. Six levels each of red, green and blue give at
    // most 216 colours, which fit the 256 of a GIF palette; the noise gives the decoder an input
    // that compresses badly.
    shell(
        "pamgradient red green blue white 4000 3000 | pamtopnm >colour;"
        "ppmdither -red 6 -green 6 -blue 6 colour >mapped; pgmnoise 4000 3000 >noise");
    picture("GIF, dithered", "pamtogif mapped", "giftopnm");
    picture("GIF, noise", "pamtogif noise", "giftopnm");
    picture("raster, 8 bits run-length", "pnmtorast -rle mapped", "rasttopnm");
    picture("raster, 24 bits", "pnmtorast -standard colour", "rasttopnm");
  }

  void postscript() {
    // The awk command stops at the comment that opens page 2, so the second file holds the
    // prologue and the first page. Ghostscript thus draws one page, as one turn in the viewer
    // does.
    shell(
        "(echo .TH BENCH 1; seq -f 'Word %g of a long manual.' 3000) | groff -man -Tps >manual;"
        "awk '/^%%Page: 2 / { exit } 1' manual >first");
    UnseenSurface surface;
    viewer::DpsRenderer renderer(surface);
    viewer::Driver driver(renderer, {}, {});
    driver.newfile(scratch_.path("manual"));
    // Goes to the next page and from the last back to the first: of 3 pages, page 2 gives 2 % 3 +
    // 1 = 3, and page 3 gives 3 % 3 + 1 = 1.
    const auto turn = [&] { driver.GotoPage(driver.CurrentPage() % driver.NumberOfPages() + 1); };
    compare("turning a page", median_time(turn),
            "gs -q -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r85 -dTextAlphaBits=4 -sOutputFile=- first",
            page_limit);
    // A notice left by the driver means that the times are not those of drawn pages, so the run
    // ends with an exception.
    if (driver.take_notice() != nullptr) throw std::runtime_error("the pages were not drawn");
  }

  // The times include the test desktop's own asking, so a short text is the measure.
  void text() {
    // Each line takes 66 bytes with its newline, so the long text has about 10560 KB and the short
    // one, its first 2000 lines, 132 KB.
    shell(
        "seq -f 'Line %07g of a text that is long enough to be worth measuring.' 160000 >long;"
        "head -n 2000 long >short");
    const test::Desktop desktop;
    auto pipe = viewer::make_message_pipe().value();
    const auto program = desktop.start(
        {.arguments = {test::built("bin/tessel"), "-averin"}, .input = pipe.read_end.get()});
    const auto window = desktop.window("Tessel V3.0.5");
    int serial = 0;
    for (const auto* name : {"short", "long"}) {
      const double opening = median_time([&] {
        // Every opening gets a title of its own. With a repeated one, the wait below could be
        // satisfied by the document that is still showing from the round before.
        const auto title = std::to_string(++serial);
        viewer::send_message(pipe.write_end.get(),
                             viewer::doc_change_msg{scratch_.path(name), "", title}.encode());
        test::eventually([&] { return window.field("Document:") == title && !window.is_busy(); });
      });
      window.focus(test::Role::text_view);
      const double scrolling = median_time([&] {
        // The keys alternate so that each press crosses the whole text. Seven openings leave the
        // serial at 7, so the first press makes it 8 and is End; for the long text it is 22, and
        // End again.
        desktop.key(++serial % 2 == 0 ? "End" : "Home");
        window.settle();
      });
      std::printf("text of %5zu KB: opens in %4.0f ms, goes from end to end in %4.0f ms\n",
                  scratch_.read(name).size() / 1000, opening, scrolling);
    }
  }

  bool within_limits() const { return within_limits_; }

 private:
  // Runs in the scratch directory, which is why the commands use bare file names. With -e the
  // shell stops at the first command that fails, though a pipeline is judged by its last program.
  void shell(const std::string& commands) const {
    const platform::Command sh{.arguments = {"sh", "-ec", commands},
                               .output = platform::null_device,
                               .error = platform::null_device,
                               .directory = scratch_.path()};
    if (!platform::run_command(sh).succeeded()) throw std::runtime_error("failed: " + commands);
  }

  // Both sides go as far as red, green and blue for every pixel.
  void picture(const char* what, const std::string& writer, const std::string& reader) {
    // The file is written before the clock starts; both readers then decode this same file.
    shell(writer + " >picture");
    const double ours = median_time([&] {
      viewer::gen_image(viewer::read_picture(scratch_.path("picture"), {}).value().image,
                        {.depth = 24}, {});
    });
    compare(what, ours, reader + " picture", picture_limit);
  }

  void compare(const char* what, double ours, const std::string& peer, double limit) {
    // With exec the program takes the place of the shell, so no second process is started for it.
    // Starting the shell is still part of the time.
    const double theirs = median_time([&] { shell("exec " + peer); });
    std::printf("%-26s %6.1f ms, %-9s %6.1f ms: ratio %.2f (limit %.1f)\n", what, ours,
                peer.substr(0, peer.find(' ')).c_str(), theirs, ours / theirs, limit);
    // Once a limit is exceeded this stays false, but the remaining comparisons still run and print
    // their lines.
    within_limits_ = within_limits_ && ours <= limit * theirs;
  }

  test::ScratchDirectory scratch_;
  bool within_limits_ = true;
};

}  // namespace

// The text times have no limit and are only printed, so the exit status rests on the pictures and
// the page. Exceptions are not caught here, so a failed command ends the program.
int main() {
  Bench bench;
  bench.pictures();
  bench.postscript();
  bench.text();
  return bench.within_limits() ? EXIT_SUCCESS : EXIT_FAILURE;
}
