/*
 * Reads a picture, converts it to the screen's format and paints the damaged parts of it when the
 * canvas asks. Loading a file and turning a page both end in image_to_ximage, which replaces the
 * kept picture and repaints, so drawing needs nothing but that picture and the painter. A TIFF
 * file is remembered by its path and opened again for each page. A page count of 0 means that
 * there is no page to turn to.
 */
#include "viewer/views/picture_view.h"

#include <new>

#include "platform/toolkit/application.h"
#include "viewer/pictures/picture_file.h"
#include "viewer/pictures/tiff.h"

namespace viewer {
namespace {

constexpr int scrollbar_allowance = 21;
constexpr int edge_allowance = 2;

}  // namespace

PictureView::PictureView(tessel_base_objects& window)
    : window_(window),
      canvas_(window.base, {.scrollbars = true,
                            .shown = false,
                            .help_key = "tessel:picture",
                            .on_repaint = [this](auto damage) { draw_view_canvas(damage); }}),
      painter_(canvas_) {}

bool PictureView::loadfile(const std::string& path) try {
  // Clears the old TIFF state first, so that a failed load leaves no page of the former file to
  // turn to.
  put_away();
  auto picture = read_picture(path, window_.messages());
  if (!picture || !image_to_ximage(std::move(picture->image))) return false;
  // Reads the height of the kept picture, so it must follow the conversion.
  fit_window();
  canvas_.focus();
  if (picture->tiff_pages > 0) {
    tiff_file_ = path;
    tiff_page_ = 1;
    tiff_pages_ = picture->tiff_pages;
  }
  if (tiff_pages_ > 1) window_.show_page_number(tiff_page_, tiff_pages_);
  return true;
} catch (const std::bad_alloc&) {
  window_.messages().say("Couldn't read image!");
  return false;
}

void PictureView::put_away() {
  canvas_.set_shown(false);
  shown_.reset();
  tiff_file_.clear();
  tiff_page_ = tiff_pages_ = 0;
}

void PictureView::gotopage(int page) {
  if (!is_tiff()) return window_.complaints().say("Not a tiff file!");
  const Busy busy(window_);
  try {
    tiff_showpage(page);
  } catch (const std::bad_alloc&) {
    // With both at 0, tiff_showpage refuses every page number until another TIFF file is loaded.
    tiff_page_ = tiff_pages_ = 0;
  }
  window_.show_page_number(tiff_page_, tiff_pages_);
}

void PictureView::tiff_showpage(int page) {
  if (page < 1 || page > tiff_pages_) return window_.complaints().say("No more pages!");
  auto file = TiffFile::open(tiff_file_);
  if (!file) return window_.complaints().say("Invalid TIFF file???");
  auto image = file->tiff_load_one(page);
  tiff_page_ = page;
  if (!image || !image_to_ximage(std::move(*image))) tiff_page_ = tiff_pages_ = 0;
}

bool PictureView::image_to_ximage(pr_image image) {
  const auto messages = window_.messages();
  // The former picture is replaced only after this has succeeded, so a failed conversion leaves it
  // on the canvas.
  auto converted = gen_image(std::move(image), painter_.format(), messages);
  if (!converted) return false;
  if (converted->is_indexed()) {
    messages.say("Adding new colors to colormap");
    painter_.add_colors(converted->colormap);
  }
  shown_ = std::move(converted);
  canvas_.set_paint_size({shown_->width, shown_->height});
  canvas_.scroll_to_start();
  canvas_.set_shown(true);
  canvas_.repaint();
  messages.say("Load Succeeded");
  return true;
}

void PictureView::fit_window() {
  // At most half the screen: on a screen 1000 high, a picture of 700 gets 500 and has to be
  // scrolled. The width follows the text view, not the picture.
  const int picture_height = std::min(shown_->height, toolkit::screen_size().height / 2);
  window_.resize({window_.text.wanted_size().width + edge_allowance,
                  picture_height + window_.control_panel1.rect().height +
                      window_.base.bottom_margin() + scrollbar_allowance});
}

void PictureView::draw_view_canvas(toolkit::Rect damage) const {
  if (shown_) painter_.put(*shown_, damage, canvas_.paint_window());
}

}  // namespace viewer
