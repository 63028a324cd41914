// What the viewer reads: pictures, and the structure of PostScript documents.
#include "fuzz/target.h"
#include "tests/support/scratch.h"
#include "viewer/pictures/gif.h"
#include "viewer/pictures/raster_file.h"
#include "viewer/pictures/reduction.h"
#include "viewer/pictures/tiff.h"
#include "viewer/postscript/page_table.h"

namespace fuzz {
namespace {

using namespace viewer;

// A larger picture takes the same paths, only for longer.
constexpr int most_pixels_shown = 4096;

// A picture too large to show still counts as read; only a missing one gives false.
bool show_and_print(const std::optional<pr_image>& image) {
  // Dividing keeps the product of the sides from overflowing. 64 by 64 is shown, as 4096 / 64 is
  // 64, while 65 by 64 is not.
  if (!image || image->width > most_pixels_shown / image->height) return image.has_value();
  for (const ScreenFormat screen : {ScreenFormat{1}, {4}, {8}, {8, true}, {24}}) {
    gen_image(*image, screen, {});
  }
  // The dump is loaded again, so the writer is held to what the reader accepts.
  require(rast_load(dump_rasterfile(*image), {}).has_value(), "a printed picture is a raster file");
  return true;
}

bool read_raster(std::string_view input) {
  return show_and_print(rast_load(platform::bytes_of(input), {}));
}

bool read_gif(std::string_view input) {
  return show_and_print(gif_load(platform::bytes_of(input), "picture", {}));
}

class Tiff final : public Target {
 public:
  bool run(std::string_view input) override {
    auto file = TiffFile::open(folder_.write("picture", input));
    if (!file) return false;
    // The last page is taken before the first, so the file has to be read backwards too. Its
    // result is not counted, and a single page is not loaded twice.
    if (const int last = file->page_count(); last > 1) show_and_print(file->tiff_load_one(last));
    return show_and_print(file->tiff_load_one(1));
  }

 private:
  test::ScratchDirectory folder_;
};

bool read_page_table(std::string_view document) {
  const Offset length = std::ssize(document);
  // The second table gets made-up page ends, at the middle and at the end: 5 and 10 for ten bytes.
  // It thus has pages whatever the comments say.
  for (const auto& table :
       {PageTable::from_comments(scan_comments(document), length),
        PageTable::from_page_ends(scan_comments(document, ScanExtent::up_to_first_page),
                                  {length / 2, length}, length)}) {
    const int last = table.NumberOfPages();
    // This must hold for an empty document too, and the range of the last page below depends on
    // it.
    require(last > 0, "a document has a page");
    for (int page = 1; page <= last; ++page) table.page(document, page);
    table.prolog(document);
    table.setup(document);
    table.PrintPage(document, std::nullopt);
    table.PrintPage(document, PageRange{last, last});
  }
  return classify_first_line(document) == FirstLine::postscript;
}

}  // namespace

void add_viewer_targets(Registry& targets) {
  targets.add("raster", read_raster);
  targets.add("gif", read_gif);
  targets.add<Tiff>("tiff");
  // The seed mixes the three kinds of line end and has an embedded document with a page comment of
  // its own.
  targets.add(
      "page_table", read_page_table,
      {"%!PS-Adobe-3.0\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n%%Page: 1 1\nshowpage\r"
       "%%BeginDocument: a\n%%Page: 1 1\n%%EndDocument\n%%Page: 2 2\r\n%%Trailer\n%%EOF\n"});
}

}  // namespace fuzz
