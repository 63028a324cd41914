// What the paging controls of the base window ask of the document on show.
#pragma once

namespace viewer {

class Pager {
 public:
  virtual ~Pager() = default;

  virtual void nextpage() = 0;
  virtual void prevpage() = 0;
  virtual void first_page() = 0;
  virtual void last_page() = 0;
  /// The number is whatever the user typed.
  virtual void gotopage(int page) = 0;
};

}  // namespace viewer
