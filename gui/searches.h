// The road of one search or browse: from the form to the server, and with its call-back to the
// list.
#pragma once

#include <optional>

#include "gui/core/query.h"
#include "gui/search_form.h"
#include "platform/toolkit/notifier.h"

namespace gui {

class Searches {
 public:
  Searches(Context& context, SearchForm& form, ResultList& list);
  Searches(const Searches&) = delete;
  Searches& operator=(const Searches&) = delete;
  ~Searches() { context_.connection.on_callback = nullptr; }

  /// To be called after the login: learns the literal terms and listens for call-backs.
  void begin();

 private:
  enum class Pending { nothing, search, browse };
  enum class Page { first, next, previous };

  void do_search();
  void browse_collection(Page page);
  void stop();

  void runsearch(Pending kind, Names collections, std::string query, const std::string& progress);
  std::optional<int> send(okv::okv_search request);
  void give_up(const std::vector<std::string>& notice);
  void set_pending(Pending pending);

  void search_finished(const okv::CallbackService::Call& call);
  void search_timeout();
  void list_results();
  std::optional<std::string> get_search_results();

  Context& context_;
  SearchForm& form_;
  ResultList& list_;
  std::vector<std::string> literals_;

  Pending pending_ = Pending::nothing;
  int browse_start_ = 0;
  toolkit::InputWatch callback_watch_;
  toolkit::Timer time_out_;
  toolkit::Timer results_due_;
};

}  // namespace gui
