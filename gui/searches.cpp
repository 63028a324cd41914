/*
 * Runs searches and browses, one at a time, in two steps. runsearch asks the server to start;
 * later a call-back announces the results, and list_results fetches, trims, sorts and lists them.
 * pending_ tells what is being waited for, and set_pending changes it together with the timers and
 * button labels. While a request is pending, its own button stops it. begin must have run before
 * call-backs can be served.
 */
#include "gui/searches.h"

#include <cerrno>
#include <cstring>
#include <numeric>

#include "gui/core/spool.h"
#include "uilib/footer.h"

namespace gui {
namespace {

using namespace std::chrono_literals;
using platform::formatted;
using platform::translate;

constexpr std::size_t most_collections = 15;
constexpr char no_response[] = "Server not responding";

// Two numbers that only other servers send.
constexpr int could_not_execute = 32;
constexpr int could_not_start = 99;

// Numbers outside the enumeration land in the default branch, where the one that has a text of its
// own is picked out before the general message.
std::string refusal_text(int answer) {
  switch (okv::SearchStart{answer}) {
    case okv::SearchStart::no_temporary_files:
      return translate("Server couldn't create temp files");
    case okv::SearchStart::collection_missing:
      return translate("\n\nCouldn't find data collections \n\nIs the cd mounted?");
    case okv::SearchStart::cannot_fork:
      return translate("Server couldn't fork search prog");
    case okv::SearchStart::collection_not_allowed:
      return translate("Invalid collection name specified");
    case okv::SearchStart::wrong_key:
      return translate("Authorisation ID changed");
    default:
      if (answer == could_not_execute) return translate("Execl failed!");
      return formatted(translate("Unknown status returned by server: %d"), answer);
  }
}

}  // namespace

Searches::Searches(Context& context, SearchForm& form, ResultList& list)
    : context_(context), form_(form), list_(list) {
  form_.on_return = [this] { do_search(); };
  // The button gets a copy of the same action, so Return in the last row also stops a running
  // search.
  context_.window.search_button.set_on_press(form_.on_return);
  const auto entry = [this](const char* label, Page page) {
    return toolkit::MenuEntry{translate(label), [this, page] { browse_collection(page); }};
  };
  context_.window.browse_button.set_menu(
      {.entries = {entry("First", Page::first), entry("Next", Page::next),
                   entry("Previous", Page::previous)}});
}

void Searches::begin() {
  auto& connection = context_.connection;
  literals_ = connection.load_literals();
  // Set before the watch starts, so that no call-back is served without a handler.
  connection.on_callback = [this](const auto& call) { search_finished(call); };
  // Lets the event loop serve call-backs as they arrive, so the window stays usable while the
  // server searches.
  callback_watch_.start(connection.callback()->descriptor(),
                        [&connection] { connection.serve_callbacks(); });
}

// The connection is checked first because stopping needs it too. If a browse is pending instead,
// it is not stopped here: runsearch replaces it.
void Searches::do_search() {
  if (!context_.ensure_connection(no_response)) return;
  if (pending_ == Pending::search) return stop();
  const Form form = form_.read();
  if (form.is_blank()) return context_.flash(translate("Nothing to search for!"));
  auto names = get_cnames(form, form_.collections());
  if (names.empty()) return context_.flash(translate("No collections selected!"));
  // 15 names pass, 16 are refused.
  if (names.size() > most_collections) {
    return context_.flash(translate("Too many collections selected! (15 maximum)"));
  }
  auto query = create_query_string(form, {context_.preferences.fuzzyLogic, literals_});
  // An empty text means that no query could be made of the rows; `complaint` then holds what to
  // tell the user.
  if (query.text.empty()) return context_.flash(query.complaint);
  runsearch(Pending::search, std::move(names), std::move(query.text), translate("Searching..."));
}

void Searches::browse_collection(Page page) {
  if (!context_.ensure_connection(no_response)) return;
  if (pending_ == Pending::browse) return stop();
  auto names = get_selected_collections(form_.collections(), form_.read().selection);
  if (names.empty()) return context_.flash(translate("No collections selected!"));

  const int step = context_.preferences.MaxDocs * (page == Page::next ? 1 : -1);
  // With MaxDocs at 50 and a start of 100, Next gives 150 and Previous 50. From 20, Previous would
  // give -30 and is held at 0.
  browse_start_ = page == Page::first ? 0 : std::max(browse_start_ + step, 0);
  std::string listed;
  for (const auto& name : names) listed += name + ' ';
  // A browse travels as an ordinary search whose query is a command, for example "browse 150".
  runsearch(Pending::browse, std::move(names), formatted("browse %d", browse_start_),
            formatted(translate("Browsing %s..."), listed.c_str()));
}

void Searches::stop() {
  // Done before the call, so a call-back still on its way is ignored even if the server cannot be
  // reached.
  set_pending(Pending::nothing);
  // Tests only whether an answer came; the number in it is not looked at.
  if (context_.connection.call<int>(okv::OKVPROC_STOP_SEARCH)) {
    context_.debug.dbgprintf("Search aborted.\n");
    return context_.flash(translate("Search aborted!"));
  }
  context_.debug.dbgprintf("Failed to call OKVPROC_STOP_SEARCH: %s\n",
                           context_.connection.error().c_str());
  context_.flash(translate("Server connection problem <can't stop search>!"));
}

// On failure nothing is pending and the buttons are back to "Search" and "Browse", so the user can
// try again at once.
void Searches::runsearch(Pending kind, Names collections, std::string query,
                         const std::string& progress) {
  // A call-back that comes before the server has accepted this search is an earlier one's.
  set_pending(Pending::nothing);
  context_.msg(progress);
  // One more than is listed, to learn whether there are more.
  const auto answer = send({.max_hits = context_.preferences.MaxDocs + 1,
                            .collections = std::move(collections),
                            .query = std::move(query)});
  if (!answer) {
    const auto error = context_.connection.error();
    context_.debug.dbgprintf("Failed to call OKVPROC_SEARCH: %s\n", error.c_str());
    return give_up({translate("Couldn't get server to do search!"), error});
  }
  if (okv::SearchStart{*answer} != okv::SearchStart::started) {
    context_.debug.dbgprintf("Search request returned non-zero status: %d\n", *answer);
    return give_up({translate("Averin Search Server ERROR!"), refusal_text(*answer)});
  }
  // Cleared only now that the server has accepted, so a refused request leaves the earlier hits on
  // screen.
  list_.clear();
  // Must precede the start of the timer, because set_pending cancels both timers.
  set_pending(kind);
  context_.window.frame.set_left_footer(progress);  // A repair has used the footer.
  // Waits one second longer than a single call may take: a limit of 30 seconds gives 31.
  time_out_.start(context_.connection.time_out() + 1s, [this] { search_timeout(); });
}

// A session that has died since the last call shows only now, so there is a second try.
std::optional<int> Searches::send(okv::okv_search request) {
  auto& connection = context_.connection;
  const auto attempt = [&] {
    // Read afresh for each attempt, since restoring the session may have brought a new key.
    request.key = connection.auth_id();
    return connection.call<int>(okv::OKVPROC_SEARCH, request);
  };
  // A refusal is an answer too and is returned without a second try; only a missing answer leads
  // to one.
  if (const auto answer = attempt()) return answer;
  return context_.ensure_connection(no_response) ? attempt() : std::nullopt;
}

void Searches::give_up(const std::vector<std::string>& notice) {
  context_.Notice(notice);
  context_.msg("");
}

// The one place where pending_ changes. Since it cancels both timers, a caller must start its
// timer afterwards.
void Searches::set_pending(Pending pending) {
  pending_ = pending;
  time_out_.cancel();
  results_due_.cancel();
  context_.window.set_search_buttons(pending == Pending::search ? "Stop Search" : "Search",
                                     pending == Pending::browse ? "Stop Browse" : "Browse");
}

void Searches::search_finished(const okv::CallbackService::Call& call) {
  if (!call.answered) {
    context_.flash(translate(call.line_count ? "Couldn't reply to RPC call"
                                             : "Couldn't reply to RPC call!\n"));
  }
  // Without a line count there is nothing to fetch, so the wait is over.
  if (!call.line_count) return set_pending(Pending::nothing);
  // A call-back after a stop or a time-out belongs to a request already given up.
  if (pending_ == Pending::nothing) return;
  // The server has reported in time. pending_ stays set until list_results runs, so the button can
  // still stop the request, which cancels the fetch as well.
  time_out_.cancel();
  // A delay of zero puts the fetch off until the event loop is next free, so that it does not run
  // inside the handling of the call-back.
  results_due_.start(0s, [this] { list_results(); });
}

void Searches::search_timeout() {
  context_.debug.dbgprintf("Search timed-out.\n");
  // A call-back that arrives after this finds nothing pending and is dropped.
  set_pending(Pending::nothing);
  context_.flash(translate("Search error - server timed out"));
}

void Searches::list_results() {
  // Holds until the function returns, by whichever way.
  const uilib::BusyScope busy(context_.window.frame);
  set_pending(Pending::nothing);
  context_.msg(translate("Retrieving search results..."));
  const auto text = get_search_results();
  // get_search_results has already told the user what went wrong.
  if (!text) return;

  const auto& preferences = context_.preferences;
  auto results = parse_results(*text);
  // One hit more than MaxDocs was requested. With MaxDocs at 100, 101 hits prove that there are
  // more, and 100 are listed.
  const bool more_found = std::ssize(results) > preferences.MaxDocs;
  // Cut before sorting, so that the surplus hit dropped is the least relevant one and not, say,
  // the last by date.
  if (more_found) results.resize(preferences.MaxDocs);
  // The server's order is that of relevance.
  if (preferences.sortBy != SortKey::relevance) sort_results(results, preferences.sortBy);
  list_.insert_results_in_panel(std::move(results));
  context_.msg(formatted(more_found ? translate("%d documents listed (more found)")
                                    : translate("%d documents matched query."),
                         list_.size()));
}

// Has three ways to fail: no reply, a status other than completed, and a results file that cannot
// be used. Each reports itself and yields nullopt.
std::optional<std::string> Searches::get_search_results() {
  const auto reply = context_.connection.call<okv::okv_results>(okv::OKVPROC_GET_SEARCH_RESULTS);
  if (!reply) {
    const auto error = context_.connection.error();
    context_.debug.dbgprintf("Failed to call OKVPROC_GET_SEARCH_RESULTS: %s\n", error.c_str());
    give_up({translate("Couldn't get search results from server!"), error});
    return std::nullopt;
  }
  if (reply->status != okv::search_completed) {
    context_.debug.dbgprintf("Search returned non-zero status: %d.\n", reply->status);
    context_.flash(reply->status == could_not_start
                       ? translate("Search failed - server can't start search!")
                       : formatted(translate("Search failed, code: %d"), reply->status));
    return std::nullopt;
  }
  // Joined, because a long line arrives in pieces.
  const auto results_file = process_file("searchresults");
  // The pieces are joined with nothing between them: "ab" and "cd\n" become the single line
  // "abcd\n".
  auto text = spooled(results_file,
                      std::accumulate(reply->lines.begin(), reply->lines.end(), std::string()));
  if (!text) {
    context_.debug.dbgprintf("get_search_results: can't open results file \"%s\": %s\n",
                             results_file.c_str(), std::strerror(errno));
    context_.flash(translate("Couldn't open results file!"));
  }
  return text;
}

}  // namespace gui
