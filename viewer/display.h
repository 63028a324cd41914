// Puts each document in the view for its kind, and hands the paging controls to that view.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "viewer/common/document.h"
#include "viewer/views/picture_view.h"
#include "viewer/views/postscript_view.h"

namespace viewer {

class DocumentDisplay {
 public:
  DocumentDisplay(tessel_base_objects& window, tessel_props_objects& properties,
                  tessel_print_objects& print);

  /// Makes the document the current one, even if it turns out that it cannot be shown.
  void view_file(const Document& document);

  /// The current document; its path is empty before the first.
  const Document& docInfo() const { return document_; }
  bool is_postscript() const { return document_.kind == DocumentKind::postscript; }

  /// The open PostScript document; null when none is shown.
  const Driver* postscript() const;
  /// The picture as it is shown; null when none is.
  const pr_image* picture() const;

  /// Whether the search GUI has already sent another document.
  std::function<bool()> next_is_waiting = [] { return false; };

 private:
  void view_ascii_file();
  void view_postscript_file();
  void view_gif_file();
  void put_away_all_but(DocumentKind kind);
  void blank_display();
  void complain(const std::string& problem);
  void describe(std::uintmax_t size);
  void name_document();

  Pager* pager();
  bool gotopage_event(const toolkit::KeyEvent& event);
  void go_to_typed_page();

  tessel_base_objects& window_;
  tessel_props_objects& properties_;
  tessel_print_objects& print_;
  Document document_;
  std::optional<PictureView> pictures_;  // Made for the first picture.
  PostScriptView postscript_;
};

}  // namespace viewer
