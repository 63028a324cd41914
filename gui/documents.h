// Opening a listed hit: choosing its form, fetching it, and showing or saving it.
#pragma once

#include "gui/search_form.h"
#include "gui/transfer.h"
#include "gui/viewers.h"
#include "uilib/double_click.h"

namespace gui {

class Documents {
 public:
  Documents(Context& context, const SearchForm& form, ResultList& list, Transfer& transfer,
            Viewers& viewers);

 private:
  // The hit is a copy: the list may change while the user chooses or the hunks come.
  struct Opening {
    int row = 0;
    result_entry hit;
    ViewerWindow window = ViewerWindow::same;
  };

  void display_selected(ViewerWindow window);
  void get_new_document(int step);
  void open_row(int row, ViewerWindow window);

  void prompt_for_doctype(const Opening& opening);
  DocumentForm chosen_form() const;
  void choosedoc_display();
  void choosedoc_retrieve();
  void choosedoc_abort();
  void hide_chooser();

  void load_document(const Opening& opening, DocumentForm form);
  std::optional<okv::okv_doc_return> request(const result_entry& hit, DocumentForm form);
  void log_outcome(int outcome);
  void open_quillon_link(const result_entry& hit);
  void display_document(const Opening& opening, DocumentForm form, const std::string& file);

  Context& context_;
  const SearchForm& form_;
  ResultList& list_;
  Transfer& transfer_;
  Viewers& viewers_;
  DocumentTypeWindow chooser_;
  uilib::DoubleClick double_click_{toolkit::defaults()};

  Opening offered_;
  int DocRow_ = 0;  // The row last loaded, from which the viewer's requests count.
};

}  // namespace gui
