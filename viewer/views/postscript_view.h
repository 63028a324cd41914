// Shows a PostScript document in the base window, turns its pages, applies its properties, and
// tells the user of its troubles.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/notifier.h"
#include "viewer/postscript/driver.h"
#include "viewer/views/page_canvas.h"
#include "viewer/views/pager.h"
#include "viewer/windows/base_window.h"
#include "viewer/windows/popups.h"

namespace viewer {

class PostScriptView : public Pager {
 public:
  /// What it needs of whoever arranges the base window.
  struct Hooks {
    toolkit::Action blank_display;
    toolkit::Action go_to_typed_page;
  };

  PostScriptView(tessel_base_objects& window, tessel_props_objects& properties, Hooks hooks);

  /// Chooses the renderer and makes the canvas. It can be tried again after a failure; the calls
  /// below need it to have succeeded.
  bool initialize_psframe();
  bool is_ready() const { return driver_.has_value(); }

  /// Shows the first page. Its notice, if there is one, waits for `check_ps_error`.
  bool newfile(const std::string& path);
  void check_ps_error();
  /// Hides the canvas and closes the document.
  void put_away();

  const Driver& driver() const { return *driver_; }

  void nextpage() override { turn_or_ring(driver_->CurrentPage() + 1); }
  void prevpage() override { turn_or_ring(driver_->CurrentPage() - 1); }
  void first_page() override;
  void last_page() override;
  void gotopage(int page) override;

 private:
  bool connect_to_window_server();
  void make_canvas(RendererKind kind);
  bool has_page(int page) const { return page >= 1 && page <= driver_->NumberOfPages(); }
  void turn_or_ring(int page);
  void turn_to(int page);
  void refresh_controls();
  void apply_postscript_props();
  void turn_window();
  bool handle_key(const toolkit::KeyEvent& event);
  void report(const Trouble& trouble);

  tessel_base_objects& window_;
  tessel_props_objects& properties_;
  Hooks hooks_;
  std::optional<PageCanvas> canvas_;
  std::unique_ptr<Renderer> renderer_;
  const ServerRenderer* server_ = nullptr;  // The renderer, if it is that one.
  std::optional<Driver> driver_;
  toolkit::Timer deferred_report_;
};

}  // namespace viewer
