// The open PostScript document: its pages, its properties, and which of its bytes a renderer gets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "viewer/common/progress.h"
#include "viewer/postscript/renderer.h"

namespace viewer {

class Driver {
 public:
  /// Complaints come with the bell.
  Driver(Renderer& renderer, Progress messages, Progress complaints);

  /// Opens a document with the default properties and renders its first page. When the file cannot
  /// be read, no document is open.
  bool newfile(const std::string& path);
  /// Closes the document and renders the page that says so.
  void unload_document();

  /// Renders one of the document's pages.
  void GotoPage(int page);
  /// Renders afresh with these properties.
  void apply(const Properties& properties);

  /// What is to be printed; nothing without a document, or for pages that it does not have.
  std::optional<std::string> PrintPage(std::optional<PageRange> range) const;

  /// The latest trouble, once.
  Outcome take_notice() { return std::exchange(pln_notice_, nullptr); }

  bool has_document() const { return document_.has_value(); }
  const Properties& plenar() const { return plenar_; }
  int CurrentPage() const { return CurrentPage_; }
  int NumberOfPages() const { return pages_.NumberOfPages(); }

 private:
  struct Document {
    std::string pathname;
    std::string original;
    std::optional<std::string> fixed;

    std::string_view text() const { return fixed ? *fixed : original; }
  };

  void MakePageTable();
  void check_first_line() const;
  bool InitLaserWriter();
  bool went_well(Outcome outcome);

  Renderer& renderer_;
  Progress messages_;
  Progress complaints_;
  Properties plenar_;
  std::optional<Document> document_;
  PageTable pages_;
  int CurrentPage_ = 1;
  Outcome pln_notice_ = nullptr;
};

}  // namespace viewer
