/*
 * Builds the launcher's window, starts the tools through the spawner it is given, and opens the
 * help and about popups. The constructor makes every button, then loads the images, lays out the
 * buttons that are to be seen and fills the help popup. The edition supplies the title and file
 * names and decides on the call tracker's button, while the installation supplies the directories
 * and decides on the mailer's. Each tool's button leads to one run method, which passes the
 * spawner the window, the program's path and the tool's label.
 */
#include "launcher/launcher_window.h"

#include "platform/toolkit/application.h"

namespace launcher {
namespace {

using toolkit::Bitmap;

constexpr toolkit::Size tool_image{64, 64};
constexpr toolkit::Size small_image{64, 25};
constexpr int gap = 3;

// The labels stand in for images that are missing, and name the tools while they start.
constexpr char search_label[] = "Quaesta";
constexpr char mailer_label[] = "Pelmar";
constexpr char call_tracker_label[] = "Dossel";

// The table is indexed by the toolkit's size class, so it needs one entry for each class, in the
// same order: class 0 gives 80 columns, class 1 gives 70.
int help_columns() {
  constexpr int by_size_class[] = {80, 70, 90, 75};
  return by_size_class[static_cast<int>(toolkit::size_class())];
}

}  // namespace

// The edition and the spawner are kept by reference and must outlive the window. The callbacks
// hold this, so the window must stay where it was built.
LauncherWindow::LauncherWindow(const Edition& edition, Installation installation,
                               uilib::Spawner& spawner)
    : edition_(edition),
      installation_(std::move(installation)),
      spawner_(spawner),
      base_({.title = edition.framelabel, .size = {310, 80}, .resizable = false}),
      panel_(base_, {.border = true, .fills = true}),
      search_button_(panel_, {.label = search_label,
                              .help_key = "overview:search_button",
                              .on_press = [this] { run_search(); },
                              .image_size = tool_image}),
      pelmar_button_(panel_, {.label = mailer_label,
                              .help_key = "overview:pelmar_button",
                              .on_press = [this] { run_pelmar(); },
                              .image_size = tool_image}),
      qct_button_(panel_, {.label = call_tracker_label,
                           .help_key = "overview:qct_button",
                           .on_press = [this] { run_qct(); },
                           .image_size = tool_image}),
      help_button_(
          panel_,
          {.label = "Help", .on_press = [this] { display_help(); }, .image_size = small_image}),
      about_button_(
          panel_,
          {.label = "About", .on_press = [this] { display_about(); }, .image_size = small_image}),
      help_(base_, {.title = base_.title() + " (help)"}),
      helptext_(help_, {.access = toolkit::TextAccess::read_only, .size = {0, 320}}),
      about_(base_) {
  load_images();
  // The layout measures the buttons, so it follows the loading of their images.
  lay_out_buttons();
  load_help();
}

void LauncherWindow::open_with_help() {
  base_.on_appear = [this] {
    // The handler removes itself, so the help opens at the first appearance only.
    base_.on_appear = nullptr;
    display_help();
  };
}

void LauncherWindow::run_search() {
  spawner_.spawn(base_, installation_.averinhome + "/bin/search.svr4", search_label);
}

// mailer_program() needs a PELMARHOME; the button that leads here is shown only if there is one.
void LauncherWindow::run_pelmar() { spawner_.spawn(base_, mailer_program(), mailer_label); }

void LauncherWindow::run_qct() {
  spawner_.spawn(base_, installation_.averinhome + "/bin/" + call_tracker_program,
                 call_tracker_label);
}

void LauncherWindow::display_help() {
  // Placed before it is shown, so that it comes up beside the window as the window stands now.
  uilib::wk_position_popup(base_, help_, uilib::WK_PLACE_RIGHT);
  help_.show();
}

void LauncherWindow::display_about() {
  // The about file is named at each press, whereas the help text is loaded once, by the
  // constructor.
  about_.help_text(base_.title() + " (about)", library_file(edition_.about_file),
                   uilib::WK_PLACE_RIGHT);
}

void LauncherWindow::load_images() {
  const auto image = [this](const std::string& name) {
    return Bitmap::load(library_file("images/" + name));
  };
  base_.set_icon(image(edition_.icon_image));
  search_button_.set_image(image(edition_.search_image));
  pelmar_button_.set_image(image("pelmar-button.pbm"));
  qct_button_.set_image(image("qct-button.pbm"));
  help_button_.set_image(image("help-button.pbm"));
  about_button_.set_image(image("about-button.pbm"));
}

void LauncherWindow::lay_out_buttons() {
  // The test of pelmarhome must come first, because mailer_program() throws if it is empty.
  pelmar_button_.set_shown(installation_.pelmarhome && is_executable(mailer_program()));
  qct_button_.set_shown(edition_.has_call_tracker);

  // The gap makes the two small buttons together as high as one tool button. With heights of 64
  // and 25 it is 64 - 2 * 25 = 14.
  uilib::Group texts({.arrangement = uilib::GROUP_ARRANGE_COLUMN,
                      .members = {&help_button_, &about_button_},
                      .gap_y = search_button_.rect().height - 2 * help_button_.rect().height});
  std::vector<toolkit::Placeable*> columns;
  for (auto* tool : {&search_button_, &pelmar_button_, &qct_button_}) {
    // Hidden tools are left out of the row, so they leave no hole in it.
    if (tool->is_shown()) columns.push_back(tool);
  }
  // The column of Help and About goes in as a single member, to the right of the tools.
  columns.push_back(&texts);
  const uilib::Group row({.arrangement = uilib::GROUP_ARRANGE_ROW,
                          .members = columns,
                          .position = toolkit::Point{gap, gap},
                          .gap_x = gap});
  // Leaves the same margin on the right as on the left. With one tool and the text column, each 64
  // wide, the row ends at 3 + 64 + 3 + 64 = 134 and the panel is 137 wide.
  panel_.set_width(row.rect().right() + gap);
  panel_.set_height(row.rect().bottom() + gap);
  base_.fit();
}

void LauncherWindow::load_help() {
  // The columns are set before the frame is fitted, since they decide its width.
  helptext_.set_columns(help_columns());
  help_.fit();
  helptext_.load_file(library_file(edition_.help_file));
}

std::string LauncherWindow::library_file(const std::string& name) const {
  return installation_.averinhome + "/lib/" + name;
}

std::string LauncherWindow::mailer_program() const {
  // value() throws if PELMARHOME wasn't set, so callers make sure of it first.
  return installation_.pelmarhome.value() + "/bin/pelmar.svr4";
}

}  // namespace launcher
