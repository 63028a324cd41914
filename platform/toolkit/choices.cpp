/*
 * Lays out lists of entries as pads to press, for picking one or ticking several. The shared base
 * view owns the entries and their pads, computes the grid and passes a press to the subclass by
 * index; subclasses decide widths, gaps, painting and what a press does. A choice drawn as a stack
 * has no grid: one pad shows the value and opens a menu whose items take the same path as a
 * pressed button. Setting a value from the program only redraws, while a press also calls the
 * handler.
 */
#include "platform/toolkit/choices.h"

#include <FL/fl_draw.H>

#include <limits>

#include "platform/toolkit/encoding.h"
#include "platform/toolkit/native/pad.h"
#include "platform/toolkit/native/popup_menu.h"
#include "platform/toolkit/native/views.h"

namespace toolkit {
namespace {

using namespace native;

constexpr int entry_padding = 10;

// An item with a list of entries. Unless it says otherwise, each has a pad in a grid.
class EntriesView : public ItemView {
 public:
  using ItemView::ItemView;

  const std::vector<std::string>& entries() const { return entries_; }
  int count() const { return static_cast<int>(entries_.size()); }

  // Runs from the subclass constructors and not from this class's, because has_grid() and the
  // measuring need overrides that are not in force while the base is being constructed.
  virtual void set_entries(std::vector<std::string> entries) {
    entries_ = std::move(entries);
    // A press handler may replace the entries while its pad is still running, so old pads go to
    // retire() and are not destroyed by clear().
    for (auto& pad : pads_) retire(pad.release());
    pads_.clear();
    for (int index = 0; index < count() && has_grid(); ++index) {
      Pad& pad = *pads_.emplace_back(std::make_unique<Pad>());
      // The pad lives on the heap, so this reference stays good when the vector grows. The index
      // is fixed, which is why new entries need new pads.
      pad.paint = [this, &pad, index] { paint_entry(pad, index); };
      pad.on_press = [this, index] { press_entry(index); };
      add(pad);
    }
    measure();
  }

  void describe(Outline& outline) const override {
    // Counts pads and not entries, as a stack has entries but no pads.
    for (int index = 0; index < std::ssize(pads_); ++index) {
      auto& option = outline.emplace_back(element(Role::option, *pads_[index]));
      option.owner = std::exchange(option.label, shown_entry(index));
      option.selected = is_chosen(index);
    }
  }

  int columns = 0;

 protected:
  virtual bool has_grid() const { return true; }
  virtual int entry_width(int index) const = 0;
  /// Negative when neighbours share their edge.
  virtual Point cell_gap() const = 0;
  virtual bool is_chosen(int index) const = 0;
  virtual void paint_entry(const Pad& pad, int index) const = 0;
  virtual void press_entry(int index) = 0;

  std::string shown_entry(int index) const { return to_display(entries_[index]); }

  Size value_size() const override {
    // Starts one row high, so that an item without entries keeps its line.
    Rect all{0, 0, 0, Item::height};
    for (const Rect& cell : cells()) all = bounding(all, cell);
    return all.size();
  }

  void place_value(Rect rect) override {
    // cells() yields one cell per pad in the same order, which keeps this iterator within the
    // vector.
    auto pad = pads_.begin();
    for (const Rect& cell : cells()) {
      place(**pad++, {rect.x + cell.x, rect.y + cell.y, cell.width, cell.height});
    }
  }

 private:
  // Fills downward. Five entries in two columns give (5 + 2 - 1) / 2 = 3 rows: entries 0 to 2,
  // then 3 and 4. Rounding up can leave columns unused: four entries in three columns take two
  // rows and so only two columns. With columns at 0 each entry is a column of its own, which makes
  // a single row.
  std::vector<Rect> cells() const {
    const int total = static_cast<int>(pads_.size());
    const int rows = columns > 0 ? (total + columns - 1) / columns : 1;
    std::vector<Rect> found;
    for (int first = 0, left = 0; first < total; first += rows) {
      const int end = std::min(first + rows, total);
      int width = 0;
      for (int index = first; index < end; ++index) width = std::max(width, entry_width(index));
      for (int row = 0; row < end - first; ++row) {
        found.push_back({left, row * (Item::height + cell_gap().y), width, Item::height});
      }
      left += width + cell_gap().x;
    }
    return found;
  }

  std::vector<std::string> entries_;
  std::vector<std::unique_ptr<Pad>> pads_;
};

class ChoiceView : public EntriesView {
 public:
  explicit ChoiceView(ChoiceOptions options)
      : EntriesView(options.label, options.position, options.help_key),
        on_choice(std::move(options.on_choice)),
        is_stack_(options.style == ChoiceStyle::stack) {
    columns = options.columns;
    if (is_stack_) add(stack_);
    stack_.opens_menu = true;
    stack_.paint = [this] { paint_stack(); };
    stack_.on_press = [this] { open_menu(); };
    // set_value() checks against the number of entries, so they must be there first. A value out
    // of range leaves entry 0 chosen.
    set_entries(std::move(options.entries));
    set_value(options.value);
  }

  void set_value(int chosen) {
    if (chosen >= 0 && chosen < count()) value = chosen;
    redraw();
  }

  void describe(Outline& outline) const override {
    EntriesView::describe(outline);
    if (is_stack_) outline.emplace_back(element(Role::stack, stack_)).value = stack_text();
  }

  // Stays 0 when there are no entries, so it must not be used as an index before count() is
  // checked.
  int value = 0;
  bool value_shown = true;
  std::function<void(int)> on_choice;

 private:
  static constexpr int arrow_room = 16;

  bool has_grid() const override { return !is_stack_; }
  int entry_width(int index) const override {
    return text_width(shown_entry(index)) + 2 * entry_padding;
  }
  Point cell_gap() const override { return {2, 2}; }
  bool is_chosen(int index) const override { return index == value; }

  void paint_entry(const Pad& pad, int index) const override {
    draw_text(shown_entry(index), rect_of(pad), pad.draw_face(is_chosen(index)), FL_ALIGN_CENTER);
  }

  void press_entry(int index) override {
    set_value(index);
    call(on_choice, index);
  }

  Size value_size() const override {
    if (!is_stack_) return EntriesView::value_size();
    // Room for the widest entry keeps the stack's size when another is chosen. Without entries it
    // is 2 * 10 + 16 = 36 pixels wide.
    int widest = 2 * entry_padding;
    for (int index = 0; index < count(); ++index) widest = std::max(widest, entry_width(index));
    return {widest + arrow_room, Item::height};
  }

  void place_value(Rect rect) override {
    EntriesView::place_value(rect);
    place(stack_, rect);
  }

  std::string stack_text() const { return value_shown && count() > 0 ? shown_entry(value) : ""; }

  void paint_stack() const {
    const Rect rect = inset(rect_of(stack_), entry_padding, 0);
    const Fl_Color ink = stack_.draw_face();
    draw_text(stack_text(), rect, ink);
    draw_arrow({rect.right() - arrow_room / 4, rect.centre().y + 1}, Direction::down, ink);
  }

  void open_menu() {
    Menu menu;
    for (int index = 0; index < count(); ++index) {
      // Without a label it would be a dividing line.
      const auto label = entries()[index].empty() ? " " : entries()[index];
      menu.entries.push_back({label, [this, index] { press_entry(index); }});
    }
    // With nothing shown on the stack, the menu is given no current entry.
    run_menu(menu, stack_, stack_text().empty() ? std::nullopt : std::optional(value));
  }

  const bool is_stack_;
  Pad stack_;
};

class CheckBoxesView : public EntriesView {
 public:
  explicit CheckBoxesView(CheckBoxesOptions options)
      : EntriesView(options.label, options.position, options.help_key),
        on_change_(std::move(options.on_change)),
        label_above_(options.label_above) {
    columns = options.columns;
    set_entries(std::move(options.entries));
    set_mask(options.mask);
  }

  void set_entries(std::vector<std::string> entries) final {
    // Must come before the base makes pads: is_chosen() and press_entry() shift by the index,
    // which is undefined for a 32-bit mask from 32 on.
    entries.resize(std::min<std::size_t>(entries.size(), std::numeric_limits<Mask>::digits));
    mask_ = 0;
    EntriesView::set_entries(std::move(entries));
  }

  std::uint32_t mask() const { return mask_; }

  void set_mask(std::uint32_t mask) {
    // Drops bits without an entry: with three entries the limit is (1 << 3) - 1 = 7, so 12 becomes
    // 4. The shift is done in 64 bits because 32 entries would shift a 32-bit one by its full
    // width, which is undefined.
    mask_ = mask & static_cast<Mask>((std::uint64_t{1} << count()) - 1);
    redraw();
  }

 private:
  using Mask = std::uint32_t;
  static constexpr int box_side = 16;

  int entry_width(int index) const override {
    return box_side +
           (entries()[index].empty() ? 0 : text_padding + text_width(shown_entry(index)));
  }
  Point cell_gap() const override { return {2 * entry_padding, 0}; }
  bool is_chosen(int index) const override { return (mask_ >> index & 1) != 0; }

  Point value_offset() const override {
    return label_above_ ? Point{0, Item::height} : EntriesView::value_offset();
  }

  void paint_entry(const Pad& pad, int index) const override {
    // clang-format off
    static const auto tick = Bitmap::from_art({
        "........##",
        ".......###",
        "......###.",
        "##...###..",
        "###.###...",
        ".#####....",
        "..###.....",
        "...#......"});
    // clang-format on
    const Rect rect = rect_of(pad);
    const Rect square{rect.x, rect.centre().y - box_side / 2, box_side, box_side};
    const bool focused = Fl::focus() == &pad;
    const Fl_Color face = pad.face(is_chosen(index));
    // The plate covers only the square, so the rest of the pad needs its background before the
    // text is drawn again.
    fill(rect, color::window);
    draw_plate(square, face, focused ? color::text : is_chosen(index) ? face : color::edge);
    if (is_chosen(index)) draw_bitmap(tick, square, color::field, face);
    const int indent = box_side + text_padding;
    draw_text(shown_entry(index), {rect.x + indent, rect.y, rect.width - indent, rect.height},
              focused ? color::accent : text_color(pad));
  }

  void press_entry(int index) override {
    // The shift binds before the exclusive or, so only this entry's bit flips: 5 with index 1
    // becomes 7, and 5 again at the next press.
    set_mask(mask_ ^ Mask{1} << index);
    call(on_change_, mask_);
  }

  std::function<void(Mask)> on_change_;
  const bool label_above_;
  Mask mask_ = 0;
};

}  // namespace

Choice::Choice(Panel& panel, ChoiceOptions options)
    : Item(panel, make_view<ChoiceView>(std::move(options))) {}

int Choice::value() const { return view_as<ChoiceView>(*this).value; }

void Choice::set_value(int value) { view_as<ChoiceView>(*this).set_value(value); }

std::string Choice::text() const { return entries().empty() ? "" : entries()[value()]; }

const std::vector<std::string>& Choice::entries() const {
  return view_as<ChoiceView>(*this).entries();
}

void Choice::set_entries(std::vector<std::string> entries) {
  auto& choice = view_as<ChoiceView>(*this);
  // Reset first, as an old index could lie beyond the new list.
  choice.value = 0;
  choice.set_entries(std::move(entries));
}

// The value itself stays. Choosing another entry does not bring the text back; only a call with
// true does.
void Choice::set_value_shown(bool shown) {
  view_as<ChoiceView>(*this).value_shown = shown;
  view().redraw();
}

void Choice::set_on_choice(std::function<void(int value)> handler) {
  view_as<ChoiceView>(*this).on_choice = std::move(handler);
}

CheckBoxes::CheckBoxes(Panel& panel, CheckBoxesOptions options)
    : Item(panel, make_view<CheckBoxesView>(std::move(options))) {}

std::uint32_t CheckBoxes::mask() const { return view_as<CheckBoxesView>(*this).mask(); }

void CheckBoxes::set_mask(std::uint32_t mask) { view_as<CheckBoxesView>(*this).set_mask(mask); }

const std::vector<std::string>& CheckBoxes::entries() const {
  return view_as<CheckBoxesView>(*this).entries();
}

void CheckBoxes::set_entries(std::vector<std::string> entries) {
  view_as<CheckBoxesView>(*this).set_entries(std::move(entries));
}

void CheckBoxes::set_columns(int columns) {
  view_as<CheckBoxesView>(*this).columns = columns;
  view().measure();
}

}  // namespace toolkit
