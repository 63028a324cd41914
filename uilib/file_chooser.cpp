/*
 * Drives the chooser's popup: a request comes in through dfm_activate(), the user walks
 * directories by list or by typed name, and the client's `notify` gets the result. Every move
 * passes through go_to(), which splits the path and has show_directory() refill the list. A walk
 * that ends with a name left over leads to dfm_notify_client(); one that ends in a directory only
 * shows it. The text of `directory_` is the current directory, and `directory_time_` tells whether
 * its listing is still fresh.
 */
#include "uilib/file_chooser.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "platform/text.h"
#include "platform/translate.h"
#include "uilib/file_glyphs.h"
#include "uilib/footer.h"
#include "uilib/paths.h"

namespace uilib {
namespace {

using platform::formatted;

constexpr int margin = toolkit::Panel::item_gap;
constexpr int longest_path = 1024;

// The attribute lets the compiler check arguments against the untranslated format, even through
// this call.
[[gnu::format_arg(1)]] const char* translate(const char* text) {
  return platform::translate_in(chooser_text_domain, text);
}

const char* label_of(ChooserAction action) {
  if (action == ChooserAction::load) return translate("Load");
  return action == ChooserAction::save ? translate("Save") : translate("Create");
}

std::string working_directory() {
  std::error_code error;
  const auto path = std::filesystem::current_path(error);
  if (!error) return path;
  std::cerr << translate("dfm: Could not read current directory; using \"/\" instead\n");
  return "/";
}

}  // namespace

int rows_that_fit(int height, int row_height) {
  constexpr int tenths = 10;
  constexpr int tenths_that_count = 3;
  // With rows of 20, a height of 107 leaves 7, and 70 > 60 adds a sixth row; 106 leaves 6, and 60
  // > 60 does not. `row_height` must not be zero.
  const bool one_more = height % row_height * tenths > tenths_that_count * row_height;
  return height / row_height + one_more;
}

// The callbacks capture `this` and the groups hold pointers to members, so the chooser must stay
// where it was built. The groups are declared after the members they arrange.
FileChooser::FileChooser(toolkit::Frame& owner, const std::string& title)
    : popup_(owner, {.title = title}),
      controls_(popup_, {.fills = true, .help_key = "dfm:controls"}),
      directory_(controls_, {.label = translate("Directory:"),
                             .help_key = "dfm:directory",
                             .columns = 36,
                             .capacity = longest_path,
                             .read_only = true,
                             .framed = false,
                             .file_name = true}),
      list_(controls_,
            {.help_key = "dfm:list",
             .rows_shown = 10,
             .on_select = [this](int row, toolkit::EventTime time) { dfm_list_proc(row, time); },
             .on_return = [this](int row) { open_row(row); }}),
      name_(controls_, {.label = translate("Name:"),
                        .help_key = "dfm:file",
                        .columns = 30,
                        .capacity = longest_path,
                        .file_name = true,
                        .on_key = [this](const auto& event) { return dfm_file_notify(event); }}),
      file_list_group_(
          {.arrangement = GROUP_ARRANGE_COLUMN, .members = {&directory_, &list_, &name_}}),
      action_button_(controls_, {.label = label_of(ChooserAction::load),
                                 .help_key = "dfm:load",
                                 .on_press = [this] { dfm_open(); }}),
      props_group_({.arrangement = GROUP_ARRANGE_COLUMN,
                    .members = {&file_list_group_, &action_button_},
                    .anchor = {.target = &controls_},
                    .column_align = ColumnAlign::centres,
                    .gap_y = 20}),
      double_click_(toolkit::defaults()) {
  controls_.set_default_button(action_button_);
  controls_.fit();
  popup_.fit();
  // What the popup needs besides its rows. dfm_resize() subtracts it from each new height, so it
  // must be known before the first call below.
  height_without_rows_ = popup_.rect().height - list_.rows_shown() * list_.row_height();
  popup_.on_resize = [this] { dfm_resize(); };
  dfm_resize();

  constexpr int fewest_characters = 8;
  constexpr int fewest_rows = 6;
  constexpr int room_for_glyph_and_margins = 56;
  popup_.set_minimum_size({toolkit::List::scrollbar_width() + room_for_glyph_and_margins +
                               fewest_characters * toolkit::character_width(),
                           height_without_rows_ + fewest_rows * list_.row_height()});
  const auto screen = toolkit::screen_size();
  popup_.move_to(
      {screen.width / 2 - popup_.rect().width / 2, screen.height / 2 - popup_.rect().height / 2});
}

void FileChooser::dfm_activate(ChooserRequest request) {
  if (!request.notify) {
    std::cerr << translate("dfm: No callback procedure specified - file chooser not activated\n");
    return;
  }
  // Filters cannot be compared, so a list that one has touched is never current.
  if (request.pattern != request_.pattern || request.filter || request_.filter) {
    directory_time_.reset();
  }
  request_ = std::move(request);
  // Each activation restores the standard label, so a caller that wants its own must call
  // dfm_set_action() afterwards.
  dfm_set_action(label_of(request_.action));
  popup_.show();
  name_.focus();
  if (request_.directory.empty()) {
    go_to(".");
  } else {
    dfm_load_dir(request_.directory);
  }
}

void FileChooser::dfm_show_dotfiles(bool shown) {
  show_dotfiles_ = shown;
  // The list on the screen stays as it is; the next visit to a directory reads it afresh.
  directory_time_.reset();
}

void FileChooser::dfm_set_action(const std::string& label) {
  action_button_.set_label(label);
  props_group_.group_layout();
}

bool FileChooser::dfm_load_dir(const std::string& typed) { return go_to(expand_path(typed)); }

bool FileChooser::go_to(const std::string& path) {
  const BusyScope busy(popup_);
  // Only a relative path before the first listing needs the working directory; later ones start
  // from the directory shown.
  const bool needs_a_start = directory_.text().empty() && !path.starts_with('/');
  const auto [directory, name] =
      walk_path(path, needs_a_start ? working_directory() : directory_.text());
  popup_.set_left_footer("");
  if (!show_directory(directory)) return false;
  name_.set_text(name);
  // A '/' means that the walk stopped early: for "missing/file" the whole text stays in the field.
  // The bell tells the user, but the result is still true.
  if (name.find('/') != name.npos) popup_.bell();
  return true;
}

bool FileChooser::show_directory(const std::string& directory) {
  // Taken before the directory is read. A change during the reading then leaves an older time
  // here, and the next visit reads again.
  const auto time = modification_time(directory);
  if (!time) return false;
  // `time` holds a value here, so an empty `directory_time_` never matches and forces a reading.
  if (directory == directory_.text() && time == directory_time_) return true;
  auto entries = list_directory(directory, {request_.pattern, request_.filter, show_dotfiles_});
  if (!entries) {
    complain(formatted(translate("dfm: Could not open directory %s\n"), directory.c_str()));
    return false;
  }
  // Nothing is changed until both the time and the entries are in hand, so a failure leaves the
  // old listing intact.
  entries_ = std::move(*entries);
  directory_time_ = time;
  directory_.set_text(directory);

  std::vector<toolkit::ListRow> rows;
  for (const auto& [name, kind] : entries_) {
    const bool clients_own = kind == EntryKind::accepted && request_.document_glyph;
    // Only the row's text is translated; `entries_` keeps "..", which go_to() can walk. Rows and
    // entries must share their indices, as clicks are looked up by row.
    rows.push_back({kind == EntryKind::parent ? translate(".. (Go up a level)") : name,
                    clients_own ? request_.document_glyph : &glyph_of(kind)});
  }
  list_.set_rows(std::move(rows));
  list_.select(0);
  // The same row number now stands for another entry, so a click on the old list must not pair
  // with one on the new.
  double_click_.reset();
  return true;
}

void FileChooser::dfm_list_proc(int row, toolkit::EventTime time) {
  name_.set_text(entries_[row].name);
  if (!double_click_.completes(row, time)) return;
  // Without this, a quick third click would pair with the second and open the row again.
  double_click_.reset();
  open_row(row);
}

// A name from the list is taken as it stands: a '$' or '~' in it is part of the name.
void FileChooser::open_row(int row) {
  // The copy keeps the name alive while show_directory() replaces `entries_`. A folder leaves the
  // name field empty, so the client hears only of other entries.
  if (go_to(std::string(entries_[row].name)) && !name_.text().empty()) dfm_notify_client();
}

void FileChooser::open_name() {
  const auto row = list_.selection();
  // An untouched or empty name field means the selected row, which is opened literally. Only a
  // name that differs from it is expanded as typed text.
  if (row && (name_.text().empty() || name_.text() == entries_[*row].name)) {
    open_row(*row);
  } else if (dfm_load_dir(name_.text()) && !name_.text().empty()) {
    dfm_notify_client();
  }
}

bool FileChooser::dfm_file_notify(const toolkit::KeyEvent& event) {
  if (event.key != toolkit::Key::enter || name_.text().empty()) return false;
  open_name();
  return true;
}

void FileChooser::dfm_open() {
  open_name();
  popup_.keep_up();
}

void FileChooser::dfm_notify_client() {
  const BusyScope busy(popup_);
  // The client may activate the chooser anew while it is being notified.
  const auto notify = request_.notify;
  if (notify(directory_.text(), name_.text()) == ChooserResult::keep_open) return;
  // The client may have written a file here. A pinned popup then rereads the directory at once,
  // which also empties the name field; a hidden one does so on its next visit.
  if (modification_time(directory_.text()) != directory_time_) directory_time_.reset();
  if (!popup_.is_pinned()) {
    popup_.hide();
  } else if (!directory_time_) {
    go_to(".");
  }
}

void FileChooser::dfm_resize() {
  const auto [width, height] = popup_.rect().size();
  for (auto* field : {&directory_, &name_}) {
    field->set_value_width(width - field->value_position().x - margin);
  }
  list_.set_width(width - 2 * margin);
  list_.set_rows_shown(rows_that_fit(height - height_without_rows_, list_.row_height()));
  file_list_group_.group_layout();
}

std::optional<FileChooser::FileTime> FileChooser::modification_time(const std::string& directory) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) == 0) {
    // Nanoseconds are kept so that two changes within one second can differ.
    return FileTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  }
  complain(formatted(translate("dfm: Could not \"stat\" directory %s\n"), directory.c_str()));
  return std::nullopt;
}

// Few users can see the standard error of a program that they started with a button.
void FileChooser::complain(const std::string& line) {
  std::cerr << line;
  // Drops the leading "dfm: " for the footer. Without a space, npos + 1 wraps to 0 and the whole
  // line is kept.
  popup_.set_left_footer(line.substr(line.find(' ') + 1));
}

}  // namespace uilib
