// The items of one template, on the fields panel for as long as the form lives.
#pragma once

#include <memory>
#include <vector>

#include "mailer/requests/request.h"
#include "platform/toolkit/fields.h"

namespace mailer {

class Form {
 public:
  Form(toolkit::Panel& panel, const std::vector<FormItem>& items);

  std::vector<Answer> answers() const;
  /// Those that the user types into, from top to bottom.
  std::vector<toolkit::TextField*> free_text_fields() const;
  /// Empties those, and returns every choice to its first entry.
  void clear();

 private:
  struct Row {
    ItemKind kind;
    std::unique_ptr<toolkit::Item> item;
  };

  void lay_out();

  std::vector<Row> rows_;
};

}  // namespace mailer
