// A window with one of everything. Each handler writes a line to standard output.
//
//   gallery [directory for the file chooser] [file for the text view]

#include <X11/Xlib.h>

#include <csignal>
#include <iostream>

#include "platform/files.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/choices.h"
#include "platform/toolkit/notice.h"
#include "platform/toolkit/notifier.h"
#include "platform/toolkit/sliders.h"
#include "platform/toolkit/text_view.h"
#include "uilib/file_chooser.h"
#include "uilib/popups.h"

namespace {

using namespace toolkit;
using std::to_string;

// Flushes after the line, because a test reads the output through told() while the program still
// runs.
void tell(const std::string& line) { std::cout << line << std::endl; }

// A picture larger than its window: red, with a blue square in the bottom right corner.
class PicturePopup {
 public:
  // The colours come before the paint size, because paint() indexes pixels_ and must not run while
  // it is empty.
  explicit PicturePopup(Frame& owner) : frame(owner, {.title = "Picture", .size = {300, 200}}) {
    constexpr Rgb red_and_blue[] = {{255, 0, 0}, {0, 0, 255}};
    pixels_ = canvas_.allocate_colors(red_and_blue).value();
    canvas_.set_paint_size({side, side});
  }

  Frame frame;

 private:
  static constexpr int side = 600;

  void paint() const {
    GC pen = XCreateGC(x_display(), canvas_.paint_window(), 0, nullptr);
    // Square 0 covers 600 by 600 from the origin. Square 1 starts at 300,300 and is cut off where
    // the paint area ends, which leaves the bottom right quarter blue.
    for (const int square : {0, 1}) {
      XSetForeground(x_display(), pen, pixels_[square]);
      XFillRectangle(x_display(), canvas_.paint_window(), pen, square * side / 2, square * side / 2,
                     side, side);
    }
    XFreeGC(x_display(), pen);
  }

  static void tell_pointer(const PointerEvent& event) {
    // Indexed by the value of event.kind, so the order must be that of its enumeration.
    const char* kinds[] = {"press", "drag", "release", "wheel"};
    tell(kinds[static_cast<int>(event.kind)] + (" " + to_string(static_cast<int>(event.button))) +
         " at " + to_string(event.position.x) + "," + to_string(event.position.y));
  }

  static bool tell_key(const KeyEvent& event) {
    // Only presses are written, but the release of a key that has a character returns true as
    // well.
    if (event.pressed && event.character) tell("key " + to_string(event.character));
    return event.character != '\0';
  }

  Canvas canvas_{frame,
                 {.scrollbars = true,
                  .on_repaint = [this](Rect) { paint(); },
                  .on_key = tell_key,
                  .on_pointer = tell_pointer}};
  std::vector<unsigned long> pixels_;
};

// Members are initialised in the order of their declaration and destroyed in reverse. So frame and
// panel_ stand before the controls built on them, and the chooser, the picture and the popup go
// before the frame that they were given as owner.
class Gallery {
 public:
  Gallery(std::string directory, const std::string& file) : directory_(std::move(directory)) {
    std::vector<ListRow> rows;
    // Thirty rows against the four that list_ shows at a time, so that there is something to
    // scroll.
    for (int row = 0; row < 30; ++row) rows.push_back({"row " + to_string(row)});
    list_.set_rows(rows);
    text_.load_file(file);
    gauge_.set_value(60);
    panel_.fit();
    frame.fit();
    frame.set_right_footer("right");
    frame.on_close = [] { tell("closed"); };
    signal_.start(SIGUSR1, [] { tell("signal"); });
  }

  Frame frame{{.title = "Gallery"}};

 private:
  // Runs while menu_ and split_ are being initialised, when the members declared after them do not
  // exist yet, so it must not read those. Each button gets a menu built for it alone.
  Menu menu() {
    return {"Things",
            {{"First & @foremost", [] { tell("first"); }},
             {"Never", [] { tell("never"); }, [] { return false; }},
             {},
             {.label = "More",
              .submenu = {{"One", [] { tell("one"); }}, {"Two", [] { tell("two"); }}}}}};
  }

  void report() const {
    tell("name=" + name_.text() + " secret=" + secret_.text() + " day=" + to_string(day_.value()) +
         " size=" + size_.text() + " month=" + month_.text() +
         " boxes=" + to_string(boxes_.mask()) + " slider=" + to_string(slider_.value()));
    // The text has a file of its own because it can hold line ends and NUL bytes, as the fixture's
    // document does, which would break up the line above. The file lands in the directory that the
    // chooser lists.
    platform::write_file(directory_ + "/text", text_.text());
  }

  void ask() {
    // The line is written only once show_notice() has returned with the answer.
    tell("answer " + to_string(show_notice(frame, {"Two\nlines", "and a third"}, {"Yes", "No"})));
  }

  void choose_file() {
    // Captures nothing, so the chooser can call it after choose_file() has returned. A name may
    // hold a path: "missing/file" cannot be written while there is no folder "missing", and the
    // result then is keep_open.
    const auto save = [](const std::string& directory, const std::string& name) {
      tell("chosen " + directory + " " + name);
      return platform::write_file(directory + "/" + name, "") ? uilib::ChooserResult::taken
                                                              : uilib::ChooserResult::keep_open;
    };
    chooser_.dfm_activate({directory_, uilib::ChooserAction::save, save});
  }

  void show_picture() {
    uilib::wk_position_popup(frame, picture_.frame, uilib::WK_PLACE_RIGHT);
    picture_.frame.show();
  }

  void show_popup() {
    // On a second press the new popup is built before the assignment destroys the old one, so for
    // a moment both exist.
    popup_ = std::make_unique<Popup>(*this);
    popup_->frame.show();
  }

  // The order of the members matters here too: owner must be bound before frame, which is built on
  // owner.frame.
  struct Popup {
    explicit Popup(Gallery& gallery) : owner(gallery) {}

    Gallery& owner;
    Frame frame{owner.frame, {.title = "Popup", .size = {300, 50}}};
    Panel panel{frame, {.fills = true}};
    Button plain{panel, {.label = "Plain", .position = {10, 10}}};
    Button keep{panel,
                {.label = "Keep", .position = {80, 10}, .on_press = [this] { frame.keep_up(); }}};
    // The reset destroys the whole popup, this button and its handler included, so nothing that
    // uses them may follow it.
    Button destroy{panel, {.label = "Destroy", .position = {150, 10}, .on_press = [this] {
                             owner.popup_.reset();
                           }}};
  };

  const std::string directory_;
  Panel panel_{frame, {.border = true, .help_key = "gallery:panel"}};
  MenuButton menu_{panel_, {.label = "Menu", .menu = menu()}};
  MenuButton split_{panel_, {.label = "Split", .menu = menu(), .click_chooses_default = true}};
  Button report_{
      panel_, {.label = "Report", .help_key = "gallery:report", .on_press = [this] { report(); }}};
  Button ask_{panel_, {.label = "Ask", .on_press = [this] { ask(); }}};
  Button file_{panel_, {.label = "File...", .on_press = [this] { choose_file(); }}};
  Button show_picture_{panel_, {.label = "Picture...", .on_press = [this] { show_picture(); }}};
  Button show_popup_{panel_, {.label = "Popup...", .on_press = [this] { show_popup(); }}};
  // Takes the addresses of the buttons and arranges them in a row, so a new button needs an entry
  // here besides its declaration.
  uilib::Group buttons_{
      {.arrangement = uilib::GROUP_ARRANGE_ROW,
       .members = {&menu_, &split_, &report_, &ask_, &file_, &show_picture_, &show_popup_},
       .position = Point{10, 10}}};

  // The é is the single byte of Latin-1, where UTF-8 would take two.
  TextField name_{panel_, {.label = "Name:", .text = "caf\xE9", .capacity = 8}};
  TextField fixed_{panel_, {.label = "Fixed:", .text = "read only", .read_only = true}};
  TextField secret_{panel_,
                    {.label = "Secret:", .secret = true, .on_return = [] { tell("return"); }}};
  NumberField day_{panel_, {.label = "Day:", .digits = 2, .minimum = 1, .maximum = 31, .value = 1}};
  Choice size_{panel_, {.label = "Size:", .entries = {"A3", "A4", "USLetter"}}};
  Choice month_{panel_,
                {.label = "Month:", .entries = {"Jan", "Feb", "Mar"}, .style = ChoiceStyle::stack}};
  // Of the bits in 0xF1 (1111 0001), only the lowest falls within the three entries; the upper
  // four belong to none.
  CheckBoxes boxes_{
      panel_, {.label = "Boxes:", .entries = {"one", "two", "three"}, .mask = 0xF1, .columns = 2}};
  // The starting value, 900, lies above the maximum of 500, so the first report shows what the
  // slider makes of a value out of range.
  Slider slider_{
      panel_,
      {.label = "Slider:", .minimum = 20, .maximum = 500, .value = 900, .shows_value = true}};
  Gauge gauge_{panel_, {.label = "Gauge:"}};
  List list_{panel_,
             {.title = "Rows",
              .rows_shown = 4,
              .typeface = Typeface::fixed,
              .on_select = [](int row, EventTime) { tell("selected " + to_string(row)); }}};
  // Anchored to buttons_, which therefore has to be declared earlier.
  uilib::Group items_{{.arrangement = uilib::GROUP_ARRANGE_COLUMN,
                       .members = {&name_, &fixed_, &secret_, &day_, &size_, &month_, &boxes_,
                                   &slider_, &gauge_, &list_},
                       .anchor = uilib::below(buttons_, 10),
                       .column_align = uilib::ColumnAlign::values,
                       .gap_y = 6}};
  TextView text_{frame, {.size = {0, 100}}};

  uilib::FileChooser chooser_{frame, "Chooser"};
  PicturePopup picture_{frame};
  std::unique_ptr<Popup> popup_;
  SignalWatch signal_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  const auto application =
      Application::start(arguments, {.on_x_error = [](const ProtocolError& error) {
                           // The message goes out before abort(), and a protocol error ends the
                           // program instead of passing unnoticed in a test.
                           std::cerr << error.text << " in request " << error.request_code << '\n';
                           std::abort();
                         }});
  if (!application) return EXIT_FAILURE;
  // Makes arguments[1] and arguments[2] exist even when they were not given; they are then empty
  // strings. Anything beyond them is dropped.
  arguments.resize(3);
  // Declared after application, so its windows are destroyed while the application still exists.
  Gallery gallery(arguments[1], arguments[2]);
  application->run(gallery.frame);
}
