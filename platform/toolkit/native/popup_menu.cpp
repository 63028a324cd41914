/*
 * Flattens a tree of menu entries into the array that the library walks, lets the user pick from
 * it, and maps the picked item back to its entry. `run_menu` builds the table, `ask` blocks until
 * the menu closes, and only then is the entry's handler called. Meanwhile a shared record lets
 * `describe_open_menu` add the open entries to an outline. The table points into the menu, so the
 * menu must outlive it.
 */
#include "platform/toolkit/native/popup_menu.h"

#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Window.H>

#include <deque>

#include "platform/toolkit/encoding.h"
#include "platform/toolkit/native/views.h"

namespace toolkit::native {
namespace {

// A menu as the library wants it: one array, each level closed by an entry without a label.
class MenuTable {
 public:
  MenuTable(const Menu& menu, std::optional<int> marked) {
    if (!menu.title.empty()) {
      add(menu.title, FL_MENU_INACTIVE | FL_MENU_DIVIDER, nullptr).labelfont(FL_HELVETICA_BOLD);
    }
    add_level(menu.entries, "", marked ? &menu.entries.at(*marked) : nullptr);
  }

  const Fl_Menu_Item* items() const { return items_.data(); }
  // Goes by position, so `items_` and `entries_` must grow in step, the title and the closing
  // entries included.
  const MenuEntry* entry_of(const Fl_Menu_Item* item) const { return entries_[item - items()]; }
  const Outline& outline() const { return outline_; }

 private:
  void add_level(const std::vector<MenuEntry>& entries, const std::string& path,
                 const MenuEntry* marked) {
    // An index, since `items_` may move its contents as it grows.
    std::optional<std::size_t> previous;
    for (const auto& entry : entries) {
      if (entry.label.empty()) {
        // A separator becomes a flag on the entry before it, so one at the start of a level is
        // dropped and two in a row draw one line.
        if (previous) items_[*previous].flags |= FL_MENU_DIVIDER;
        continue;
      }
      previous = items_.size();
      const bool active = !entry.is_active || entry.is_active();
      const bool nested = !entry.submenu.empty();
      auto& item =
          add(entry.label, (active ? 0 : FL_MENU_INACTIVE) | (nested ? FL_SUBMENU : 0), &entry);
      if (&entry == marked) item.labelfont(FL_HELVETICA_BOLD);
      const auto label = to_display(entry.label);
      outline_.push_back(
          {.role = Role::menu_entry, .label = label, .owner = path, .active = active});
      // An entry in Recent under File gets the owner "File", newline, "Recent", newline.
      if (nested) add_level(entry.submenu, path + label + '\n', nullptr);
    }
    items_.emplace_back();
    entries_.push_back(nullptr);
  }

  Fl_Menu_Item& add(const std::string& label, int flags, const MenuEntry* entry) {
    // The library leaves no margin of its own.
    labels_.push_back(" " + to_display(label) + "  ");
    entries_.push_back(entry);
    return items_.emplace_back(Fl_Menu_Item{.text = labels_.back().c_str(), .flags = flags});
  }

  // A deque leaves its strings in place as it grows, and the items point at their characters.
  std::deque<std::string> labels_;
  std::vector<Fl_Menu_Item> items_;
  std::vector<const MenuEntry*> entries_;
  Outline outline_;
};

struct OpenMenu {
  const Fl_Window* window = nullptr;
  const MenuTable* table = nullptr;
};

// The pointer is grabbed, so there is at most one.
OpenMenu open_menu;

const MenuEntry* ask(const MenuTable& table, const Fl_Widget& opener) {
  Fl_Menu_Button style(0, 0, 1, 1);
  style.box(menu_box);
  style.down_box(FL_FLAT_BOX);
  style.color(color::field, color::accent);
  style.textcolor(color::text);

  // An opener at (20, 30) in a window at (100, 50) is at (120, 80) on the screen. If the latest
  // event belongs to a window at (400, 50), the corner becomes (-280, 30).
  const Fl_Window& window = *opener.window();
  // The library takes the position as relative to the window of the latest event, whichever that
  // is.
  const Point corner =
      rect_of(window).origin() + rect_of(opener).origin() -
      Point{Fl::event_x_root() - Fl::event_x(), Fl::event_y_root() - Fl::event_y()};
  open_menu = {&window, &table};
  const auto* chosen =
      table.items()->pulldown(corner.x, corner.y, opener.w(), opener.h(), nullptr, &style);
  open_menu = {};
  return chosen ? table.entry_of(chosen) : nullptr;
}

}  // namespace

void run_menu(Menu menu, const Fl_Widget& opener, std::optional<int> marked) {
  const MenuTable table(menu, marked);
  // A menu of nothing but a title or separators has an empty outline.
  if (table.outline().empty() || !opener.window()) return;
  if (const MenuEntry* entry = ask(table, opener)) call(entry->on_choice);
}

void describe_open_menu(const Fl_Window& window, Outline& outline) {
  if (open_menu.window != &window || !Fl::grab()) return;
  const auto& entries = open_menu.table->outline();
  outline.insert(outline.end(), entries.begin(), entries.end());
}

}  // namespace toolkit::native
