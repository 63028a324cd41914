// The renderer for machines without an interpreter: the window server Tolvu, which runs beside the
// X server and draws in the raster itself.
#pragma once

#include <optional>
#include <span>

#include "platform/toolkit/geometry.h"
#include "viewer/postscript/renderer.h"
#include "viewer/pswire/connection.h"

namespace viewer {

class ServerRenderer : public Renderer {
 public:
  /// Takes the server string and the control connection opened with it. Each run has its own.
  ServerRenderer(PageSurface& surface, std::string server, pswire::Connection control);

  Outcome start_run(const Properties& properties, const std::string& path) override;
  bool is_running() const override { return job_.has_value(); }
  void plenar_ps_close() override { job_.reset(); }

  void PumpBytes(std::string_view text) override;
  void start_page() override;
  void no_page(const MessageLines& lines) override;
  Outcome finish_page() override;

  PageCount count_pages(const Properties& properties, const Source& source) override;

  /// As the server last said.
  bool offers_antialiasing() const { return AAscale_ > 0; }
  /// How many times finer than the window the raster is; 0 without antialiasing.
  int antialiasing_factor() const { return antialiased_ ? AAscale_ : 0; }

  /// With antialiasing only the server can bring the raster to the window. This puts the page at
  /// `origin`, having cleared what it uncovers.
  Outcome copy_page(toolkit::Point origin, std::span<const toolkit::Rect> uncovered);
  Outcome repaint(toolkit::Point origin, toolkit::Rect damage);

 private:
  bool agree_on_antialiasing(const Properties& properties);
  bool synchronise();
  void start_job(pswire::Connection& job, bool counting, const std::string& path);

  PageSurface& surface_;
  std::string server_;
  pswire::Connection control_;
  std::optional<pswire::Connection> job_;
  Paper paper_;
  std::chrono::seconds timeout_{};
  std::int32_t AAscale_ = 0;
  bool antialiased_ = false;
};

}  // namespace viewer
