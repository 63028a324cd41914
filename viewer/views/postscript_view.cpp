/*
 * Connects a PostScript renderer and its driver with the window's controls, the keys and the
 * property sheet. The display's own PostScript is preferred; a window server is contacted only
 * where that is not available. The driver is created last, so its presence marks the view as
 * ready. Page turns go through turn_to, which moves the driver, updates the controls and the
 * canvas, and then reports what went wrong. The driver keeps its notice until check_ps_error or
 * put_away takes it.
 */
#include "viewer/views/postscript_view.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/toolkit/application.h"
#include "viewer/postscript/dps_renderer.h"
#include "viewer/pswire/open_server.h"

namespace viewer {
namespace {

using platform::translate;
using toolkit::Key;

// The window for a letter page at the default resolution, as far as screens have room for it.
constexpr toolkit::Size portrait_window{722, 850};
constexpr int landscape_width = 935;
constexpr int widest_turned_window = 810;

constexpr char control_c = 3;

}  // namespace

PostScriptView::PostScriptView(tessel_base_objects& window, tessel_props_objects& properties,
                               Hooks hooks)
    : window_(window), properties_(properties), hooks_(std::move(hooks)) {
  // The property sheet can be used before there is a driver. Apply then does nothing, and Reset
  // shows the defaults.
  properties_.apply_props_button.set_on_press([this] {
    if (is_ready()) apply_postscript_props();
  });
  properties_.reset_props_button.set_on_press(
      [this] { properties_.display(is_ready() ? driver_->plenar() : Properties{}); });
  properties_.default_props_button.set_on_press([this] { properties_.display({}); });
}

bool PostScriptView::initialize_psframe() {
  if (platform::postscript::is_available()) {
    make_canvas(RendererKind::interpreter);
    renderer_ = std::make_unique<DpsRenderer>(*canvas_);
    // refresh_controls leaves this box alone without a window server, so it stays inactive with
    // this renderer.
    properties_.antialias.set_active(false);
  } else if (!connect_to_window_server()) {
    return false;
  }
  driver_.emplace(*renderer_, window_.messages(), window_.complaints());
  window_.base.on_resize = [this] { window_.base.set_left_footer(" "); };
  return true;
}

bool PostScriptView::connect_to_window_server() {
  const auto address = pswire::server_for_display(DisplayString(toolkit::x_display()));
  auto control = address ? pswire::ps_open_server(*address, Properties{}.timeout) : std::nullopt;
  // An empty address means that the host was not found, and an address without a connection that
  // no server answered there. The canvas is not made yet, so a later try starts afresh.
  if (!control) {
    report(address ? trouble::no_server : trouble::unknown_host);
    return false;
  }
  make_canvas(RendererKind::window_server);
  auto server = std::make_unique<ServerRenderer>(*canvas_, *address, std::move(*control));
  // A notice must not open in the middle of painting.
  canvas_->copy_through(*server, [this](const Trouble& trouble) {
    deferred_report_.start({}, [this, &trouble] { report(trouble); });
  });
  // Taken before the move below empties the local pointer. The object itself stays where it is,
  // owned by renderer_.
  server_ = server.get();
  renderer_ = std::move(server);
  return true;
}

void PostScriptView::make_canvas(RendererKind kind) {
  canvas_.emplace(window_.base, kind, [this](const auto& event) { return handle_key(event); });
}

bool PostScriptView::newfile(const std::string& path) {
  // A failure returns before the canvas is shown or the window resized.
  if (!driver_->newfile(path)) return false;
  canvas_->set_shown(true);
  window_.resize(portrait_window);
  refresh_controls();
  canvas_->home_page();
  canvas_->focus();
  return true;
}

void PostScriptView::check_ps_error() {
  if (const auto* trouble = driver_->take_notice()) report(*trouble);
}

void PostScriptView::put_away() {
  canvas_->set_shown(false);
  driver_->unload_document();
  // Nobody sees the page that is drawn in the document's place.
  driver_->take_notice();
}

void PostScriptView::first_page() {
  // Nothing is drawn again when the page is already shown, and the bell stays silent, unlike with
  // prevpage on page 1.
  if (driver_->CurrentPage() != 1) turn_to(1);
}

void PostScriptView::last_page() {
  if (driver_->CurrentPage() != driver_->NumberOfPages()) turn_to(driver_->NumberOfPages());
}

void PostScriptView::gotopage(int page) {
  if (has_page(page)) return turn_to(page);
  window_.notice({translate("Invalid page number"), window_.gotopage_field.text()});
}

void PostScriptView::turn_or_ring(int page) {
  if (has_page(page)) return turn_to(page);
  window_.base.bell();
}

void PostScriptView::turn_to(int page) {
  // Keeps the windows busy until the function returns, so also while a notice from check_ps_error
  // is open.
  const Busy busy(window_);
  driver_->GotoPage(page);
  // Must follow GotoPage, since it shows the driver's current page.
  refresh_controls();
  canvas_->update_page();
  check_ps_error();
}

void PostScriptView::refresh_controls() {
  window_.show_page_number(driver_->CurrentPage(), driver_->NumberOfPages());
  if (server_ != nullptr) properties_.antialias.set_active(server_->offers_antialiasing());
}

void PostScriptView::apply_postscript_props() {
  const Busy busy(window_);
  // Must be read before the new properties are applied, or a change of orientation could not be
  // noticed.
  const bool was_landscape = driver_->plenar().is_landscape();
  driver_->apply(properties_.read());
  // The popup may have stayed open over a document of another kind.
  if (canvas_->is_shown()) {
    if (driver_->plenar().is_landscape() != was_landscape) turn_window();
    refresh_controls();
    canvas_->home_page();
  }
  check_ps_error();
}

// The room for the page turns with the page, unless the window would get too large.
void PostScriptView::turn_window() {
  // The panel keeps its height while the rest swaps sides. With a panel of 100, a window of 722 by
  // 850 has 722 by 750 for the page and becomes 750 by 822; turning again gives 722 by 850.
  const int panel = window_.control_panel1.rect().height;
  const auto old = window_.base.rect().size();
  const auto raster = canvas_->raster_size();
  toolkit::Size size{old.height - panel, old.width + panel};
  // With a panel of 100, a window of 1000 by 700 would become 600 by 1100. A raster 900 wide
  // limits the height to 850, while one of 700 by 800 makes it 900.
  if (size.height > portrait_window.height && raster.width > portrait_window.height) {
    size.height = portrait_window.height;
  } else if (size.height > portrait_window.height) {
    size.height = raster.height + panel;
  }
  if (size.width > widest_turned_window) {
    size.width = raster.height > landscape_width ? landscape_width : raster.width;
  }
  window_.resize(size);
}

bool PostScriptView::handle_key(const toolkit::KeyEvent& event) {
  // A false result leaves the event unhandled. Control with Enter has to be tested before Enter
  // alone, which would match it as well.
  if (!event.pressed) return false;
  if (event.character == control_c) {
    hooks_.blank_display();
  } else if (event.key == Key::enter && event.control) {
    uilib::show_centred(window_.base, properties_.props);
  } else if (event.key == Key::enter || event.character == '\n') {
    hooks_.go_to_typed_page();
  } else if (event.key == Key::page_down || event.character == ' ') {
    nextpage();
  } else if (event.key == Key::page_up || event.key == Key::backspace || event.key == Key::del) {
    prevpage();
  } else if (event.key == Key::home) {
    first_page();
  } else if (event.key == Key::end) {
    last_page();
  } else {
    return false;
  }
  return true;
}

void PostScriptView::report(const Trouble& trouble) {
  if (trouble.error_output != nullptr) std::fputs(translate(trouble.error_output), stderr);
  if (trouble.footer != nullptr) window_.messages().say(trouble.footer);
  // First, since a canvas that cannot be painted would complain again under the notice.
  if (trouble.blanks_display) hooks_.blank_display();
  if (trouble.notice != nullptr) window_.notice({translate(trouble.notice)});
  if (trouble.exit_status) {
    // std::exit does not unwind the stack, so the renderer is closed explicitly. This comes last,
    // after the user has dismissed the notice.
    renderer_->plenar_ps_close();
    std::exit(*trouble.exit_status);
  }
}

}  // namespace viewer
