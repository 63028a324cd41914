// The renderer that users get: a PostScript interpreter on this machine, whose pages are copied
// into the raster.
#pragma once

#include <memory>

#include "platform/postscript/context.h"
#include "viewer/postscript/renderer.h"

namespace viewer {

class DpsRenderer : public Renderer {
 public:
  explicit DpsRenderer(PageSurface& surface) : surface_(surface) {}

  Outcome start_run(const Properties& properties, const std::string& path) override;
  bool is_running() const override { return dps_context_ != nullptr; }
  void plenar_ps_close() override { dps_context_.reset(); }

  void PumpBytes(std::string_view text) override { dps_context_->write(text); }
  void start_page() override;
  void no_page(const MessageLines& lines) override;
  Outcome finish_page() override;

  PageCount count_pages(const Properties& properties, const Source& source) override;

 private:
  PageSurface& surface_;
  Paper paper_;
  std::chrono::seconds timeout_{};
  std::unique_ptr<platform::postscript::Context> dps_context_;
};

}  // namespace viewer
