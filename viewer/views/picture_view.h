// Shows a picture in a scrolling canvas of the base window, and turns the pages of a TIFF file.
#pragma once

#include <optional>
#include <string>

#include "viewer/views/pager.h"
#include "viewer/views/painter.h"
#include "viewer/windows/base_window.h"

namespace viewer {

class PictureView : public Pager {
 public:
  explicit PictureView(tessel_base_objects& window);

  /// Shows the file and fits the window to it. After a failure the footer says why.
  bool loadfile(const std::string& path);
  /// Hides the canvas and forgets the picture.
  void put_away();

  bool is_tiff() const { return !tiff_file_.empty(); }
  /// The picture as the screen shows it.
  const std::optional<pr_image>& shown() const { return shown_; }

  void nextpage() override { gotopage(tiff_page_ + 1); }
  void prevpage() override { gotopage(tiff_page_ - 1); }
  void first_page() override { gotopage(1); }
  void last_page() override { gotopage(tiff_pages_); }
  void gotopage(int page) override;

 private:
  bool image_to_ximage(pr_image image);
  void fit_window();
  void tiff_showpage(int page);
  void draw_view_canvas(toolkit::Rect damage) const;

  tessel_base_objects& window_;
  toolkit::Canvas canvas_;
  Painter painter_;
  std::optional<pr_image> shown_;
  std::string tiff_file_;  // Read afresh for each page.
  int tiff_page_ = 0;
  int tiff_pages_ = 0;
};

}  // namespace viewer
