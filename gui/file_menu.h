// The File menu: saved searches, and saving, mailing and printing the result list.
#pragma once

#include <list>

#include "gui/search_form.h"

namespace gui {

class FileMenu {
 public:
  FileMenu(Context& context, SearchForm& form, const ResultList& list);

 private:
  void load_search();
  bool load_search_from_file(const std::string& path);
  void save_search();
  bool save_search_to_file(const std::string& path);

  void save_results_to_file();
  bool save_resultslist(const std::string& path);
  void email_results();
  void deliver_email(EmailWindow& mail);
  void cancel_email(const EmailWindow& mail);
  void print_results();
  void print_ql_doc();

  Context& context_;
  SearchForm& form_;
  const ResultList& list_;
  std::list<EmailWindow> mails_;
};

}  // namespace gui
