/*
 * Turns a list of item descriptions into a form on a panel, and reads or clears what the user has
 * entered. The constructor makes one row for each description, in order, and then lays the rows
 * out in blocks. answers() returns one answer for each row, messages and spacers included, so an
 * index means the same in the descriptions, the rows and the answers. The rows own the items by
 * their base class; the methods find the real class again by a cast or by the kind, which must
 * agree with what generic_object_create() makes.
 */
#include "mailer/form.h"

#include "platform/toolkit/buttons.h"
#include "platform/toolkit/choices.h"
#include "uilib/group.h"

namespace mailer {
namespace {

using namespace toolkit;

constexpr Point form_corner{10, 16};
constexpr int row_gap = 7;
constexpr int block_gap = 10;

// It looks blank until the user has picked an entry, though the first is its value.
std::unique_ptr<Item> make_choice(Panel& panel, const FormItem& item) {
  auto choice = std::make_unique<Choice>(
      panel,
      ChoiceOptions{.label = item.label, .entries = item.texts, .style = ChoiceStyle::stack});
  choice->set_value_shown(false);
  // A plain pointer is captured because the owning one is handed to the caller. The item itself
  // doesn't move, so the pointer stays good as long as the item lives.
  choice->set_on_choice([picked = choice.get()](int) { picked->set_value_shown(true); });
  return choice;
}

std::unique_ptr<Item> make_fixed_text(Panel& panel, const FormItem& item) {
  auto field = std::make_unique<TextField>(
      panel,
      TextFieldOptions{
          .label = item.label, .text = item.texts.front(), .read_only = true, .framed = false});
  field->fit_to_text();
  return field;
}

std::unique_ptr<Item> generic_object_create(Panel& panel, const FormItem& item) {
  switch (item.kind) {
    case ItemKind::choice:
      return make_choice(panel, item);
    case ItemKind::free_text:
      return std::make_unique<TextField>(
          panel, TextFieldOptions{.label = item.label, .columns = 35, .capacity = 80});
    case ItemKind::fixed_text:
      return make_fixed_text(panel, item);
    case ItemKind::message:
      return std::make_unique<Message>(panel, MessageOptions{.label = item.texts.front()});
    case ItemKind::spacer:
      break;
  }
  // A spacer is a text field without columns that is never shown. It still has its row and is
  // placed with its block.
  auto spacer = std::make_unique<TextField>(panel, TextFieldOptions{.columns = 0});
  spacer->set_shown(false);
  return spacer;
}

}  // namespace

Form::Form(Panel& panel, const std::vector<FormItem>& items) {
  for (const auto& item : items) {
    rows_.push_back({item.kind, generic_object_create(panel, item)});
    rows_.back().item->set_help_key(item.help_key);
  }
  lay_out();
}

// Each message, and each run of other items, is a block of its own below the one before.
void Form::lay_out() {
  std::vector<std::vector<Placeable*>> blocks;
  // True at the start so that the first item opens a block; without one, blocks.back() would be
  // invalid. Two fields, a message and a choice give three blocks: the fields, the message, the
  // choice.
  bool after_message = true;
  for (const auto& [kind, item] : rows_) {
    if (after_message || kind == ItemKind::message) blocks.emplace_back();
    blocks.back().push_back(item.get());
    after_message = kind == ItemKind::message;
  }
  Point next = form_corner;
  for (const auto& block : blocks) {
    const uilib::Group column({.arrangement = uilib::GROUP_ARRANGE_COLUMN,
                               .members = block,
                               .position = next,
                               .column_align = uilib::ColumnAlign::values,
                               .gap_y = row_gap});
    // Items are 7 apart within a block and blocks 10 apart; only y changes, so all blocks share
    // their left edge.
    next.y = column.rect().bottom() + block_gap;
  }
}

std::vector<Answer> Form::answers() const {
  std::vector<Answer> found;
  for (const auto& [kind, item] : rows_) {
    if (const auto* choice = dynamic_cast<const Choice*>(item.get())) {
      // A choice the user hasn't touched answers with its first entry, although it looks blank.
      found.push_back({kind, choice->label(), choice->text()});
    } else if (const auto* field = dynamic_cast<const TextField*>(item.get())) {
      found.push_back({kind, field->label(), field->text()});
    } else {
      found.push_back({kind});
    }
  }
  return found;
}

std::vector<TextField*> Form::free_text_fields() const {
  std::vector<TextField*> fields;
  for (const auto& [kind, item] : rows_) {
    // Selected by kind and not by class, since otherwise clear() would also empty the fixed texts.
    // The cast holds because this kind is always made as a TextField. The pointers still belong to
    // the form.
    if (kind == ItemKind::free_text) fields.push_back(static_cast<TextField*>(item.get()));
  }
  return fields;
}

void Form::clear() {
  for (TextField* field : free_text_fields()) field->set_text("");
  for (const auto& row : rows_) {
    // Choices go back to their first entry; fixed texts and messages are left alone.
    if (auto* choice = dynamic_cast<Choice*>(row.item.get())) choice->set_value(0);
  }
}

}  // namespace mailer
