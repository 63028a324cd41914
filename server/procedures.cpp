// What a session does for each remote procedure.
#include <algorithm>

#include "server/session.h"

namespace server {
namespace {

using namespace okv;

/// What is reported about one procedure. The trace is a format for the caller's host name.
struct Messages {
  std::uint32_t procedure;
  const char* cannot_decode;
  const char* cannot_reply;
  const char* trace = nullptr;
};

constexpr Messages procedure_messages[] = {
    {NULLPROC, "NULLPROC couldn't get args\n", "NULLPROC couldn't send reply\n",
     "NULLPROC called\n"},
    {OKVPROC_START, "Login Proc couldn't get args\n", "Couldn't reply to login message\n"},
    {RELOAD_CNAMES, "RELOAD_CNAMES couldn't get args\n", "RELOAD_CNAMES couldn't send reply\n",
     "Reloading cnames for %s\n"},
    {OKVPROC_SEARCH, "Start Search - couldn't get args\n",
     "Couldn't send reply to search request\n", "SEARCH (%s)\n"},
    {OKVPROC_STOP_SEARCH, "Stop Search - couldn't get args\n",
     "Unable to send reply to \"stop search\"\n", "STOP SEARCH (%s)\n"},
    {OKVPROC_GET_SEARCH_RESULTS, "Get Search Results - couldn't get args\n",
     "Couldn't return search results\n", "GET SEARCH RESULTS (%s)\n"},
    {OKVPROC_GET_DOCUMENT, "Get Document - couldn't get args\n", "Unable to send document -\n",
     "GET DOCUMENT (%s)\n"},
    {OKVPROC_QUIT, "Quit proc - couldn't get args\n", "Unable to send quit reply\n", "QUIT (%s)\n"},
    {OKVPROC_GET_DATASET, "Get DATASET - couldn't get args\n", "Couldn't return dataset\n",
     "GET DATASET (%s)\n"},
    {OKVPROC_GET_DOC_HUNK, "Get Document Hunk - couldn't get args\n",
     "Unable to send document chunk-\n", "GET DOC HUNK (%s)\n"},
    {OKVPROC_SEARCH_POLL, "search poll proc - couldn't get args\n",
     "Unable to reply to search poll-\n"},
    {OKVPROC_ATTR, "OKVPROC_ATTR couldn't get args\n", "OKVPROC_ATTR: couldn't send reply\n"},
    {OKVPROC_STARTMSG, "OKVPROC_STARTMSG couldn't get args\n",
     "OKVPROC_STARTMSG: couldn't send reply\n"},
    {OKVPROC_GET_LITERALS, "OKVPROC_GET_LITERALS couldn't get args\n",
     "OKVPROC_GET_LITERALS: couldn't send reply\n"},
};

// One call, which gets exactly one reply.
struct Call {
  const Settings& settings;
  const std::string& host_name;
  std::uint32_t procedure;
  SVCXPRT* transport;

  /// Decodes the argument and replies with what `action` makes of it.
  template <typename Argument, typename Action>
  void answer_to(Action action) const {
    const auto& messages = *std::ranges::find(procedure_messages, procedure, &Messages::procedure);
    Argument argument;
    if (!decode_argument(transport, argument)) return settings.errmsg("%s", messages.cannot_decode);
    if (messages.trace != nullptr && settings.has(debugging)) {
      settings.errmsg(messages.trace, host_name.c_str());
    }
    if (!send_reply(transport, action(argument))) settings.errmsg("%s", messages.cannot_reply);
  }

  template <typename Action>
  void answer(Action action) const {
    answer_to<Nothing>([&action](Nothing) { return action(); });
  }
};

}  // namespace

void Session::okvproc(std::uint32_t procedure, SVCXPRT* transport) {
  const Call call{settings_, caller_.host_name, procedure, transport};
  // A server that checks its callers tells those who have not passed nothing about the site.
  const bool trusted =
      logged_in_ || !(settings_.has(login_required) || settings_.has(host_checked));
  switch (procedure) {
    case NULLPROC:
      return call.answer([] { return Nothing{}; });
    case OKVPROC_START:
      return call.answer_to<okv_start>([&](const auto& login) { return okv_login(login); });
    case RELOAD_CNAMES:
      return call.answer([&] { return trusted && reload_cnames(settings_, allowed_) ? 1 : 0; });
    case OKVPROC_SEARCH:
      return call.answer_to<okv_search>([&](const auto& request) { return search(request); });
    case OKVPROC_STOP_SEARCH:
      return call.answer([&] { return searches_.stop(); });
    case OKVPROC_GET_SEARCH_RESULTS:
      return call.answer([&] { return searches_.take_results(); });
    case OKVPROC_GET_DOCUMENT:
      return call.answer_to<okv_get_doc>([&](const auto& request) { return fetch(request); });
    case OKVPROC_QUIT:
      quit_ = true;
      return call.answer([] { return Nothing{}; });
    case OKVPROC_GET_DATASET:
      return call.answer(
          [&] { return trusted ? load_dataset(settings_, allowed_) : okv_dataset{}; });
    case OKVPROC_GET_DOC_HUNK:
      return call.answer([&] { return documents_.get_doc_hunk(); });
    case OKVPROC_SEARCH_POLL:
      return call.answer(
          [&] { return searches_.running() ? search_still_running : searches_.line_count(); });
    case OKVPROC_ATTR:
      return call.answer([&] { return settings_.attributes; });
    case OKVPROC_STARTMSG:
      return call.answer([&] { return trusted ? load_greeting(settings_) : okv_comments{}; });
    case OKVPROC_GET_LITERALS:
      return call.answer([&] { return trusted ? load_literals(settings_) : okv_literals{}; });
    default:
      return svcerr_noproc(transport);
  }
}

int Session::okv_login(const okv_start& login) {
  const auto caller = identify_caller(settings_, connection_);
  if (!caller) {
    caller_.host_name.clear();
    settings_.errmsg("Couldn't determine host entry from IP addr\n");
    return host_unknown;
  }
  caller_ = *caller;
  if (settings_.has(debugging)) settings_.errmsg("Login from %s\n", caller_.host_name.c_str());
  callback_program_ = login.callback_program;
  if (const auto refusal = check_login(settings_, login)) return *refusal;
  if (const auto refusal = check_host(settings_, caller_.address)) return *refusal;

  log_.login(login.user, caller_.host_name);
  wants_callback_ = login.no_callback == 0;
  link_speed_ = login.link_speed;
  logged_in_ = true;
  return key_;
}

int Session::search(const okv_search& request) {
  return static_cast<int>(accepts(request.key) ? searches_.start_search(request, allowed_)
                                               : SearchStart::wrong_key);
}

okv_doc_return Session::fetch(const okv_get_doc& request) {
  if (!accepts(request.key)) return {DocumentStatus::refused};
  return documents_.get_document(request, allowed_, link_speed_);
}

}  // namespace server
