// What the two PostScript renderers have in common, and what they draw on.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/pictures/image.h"
#include "viewer/postscript/page_table.h"
#include "viewer/postscript/properties.h"
#include "viewer/postscript/troubles.h"

namespace viewer {

/// The off-screen raster that holds the page, and the window that shows it.
class PageSurface {
 public:
  virtual ~PageSurface() = default;

  /// Replaces the raster by a cleared one.
  virtual void new_raster(const Paper& paper) = 0;
  /// Fills it with a picture of its size and kind.
  virtual void store(pr_image page) = 0;

  /// Their X ids, for a renderer that draws on them itself.
  virtual unsigned long pixmap() const = 0;
  virtual unsigned long window() const = 0;
  /// Gives the window the grey levels that the window server's antialiasing needs, or takes them
  /// away.
  virtual void recreate_AAcanvas(bool antialiased) = 0;
};

struct Source {
  std::string path;  ///< Absolute.
  std::string_view text;
};

struct PageCount {
  std::vector<Offset> ends;  ///< As far as the count got.
  Outcome outcome = nullptr;
};

using MessageLines = std::array<std::string, 3>;

/// A run keeps a document's definitions from page to page. Trouble ends it.
class Renderer {
 public:
  virtual ~Renderer() = default;

  /// Starts a run on a new raster.
  virtual Outcome start_run(const Properties& properties, const std::string& path) = 0;
  virtual bool is_running() const = 0;
  /// Ends the run, if there is one.
  virtual void plenar_ps_close() = 0;

  /// These need a run. A page is drawn by `start_page`, its text or `no_page`, and `finish_page`.
  virtual void PumpBytes(std::string_view text) = 0;
  virtual void start_page() = 0;
  /// Paints a message in place of a document.
  virtual void no_page(const MessageLines& lines) = 0;
  /// Waits until the page is in the raster; after trouble, as much of it as was drawn.
  virtual Outcome finish_page() = 0;

  /// Runs the whole document, apart from any run, to see where its pages end.
  virtual PageCount count_pages(const Properties& properties, const Source& source) = 0;
};

}  // namespace viewer
