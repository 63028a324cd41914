/*
 * Opens, logs in to and repairs one client connection to the search server. `open_connection` must
 * have succeeded before the server is called, since the calls use `client_` without looking. A
 * login measures the round trip, makes sure of the call-back service and then sends both with the
 * user's data. Calls made through `call` mark the connection as broken when they fail, those
 * through `attempt` do not, and `reset_connection` goes through the whole sequence again with the
 * login kept from the panel.
 */
#include "gui/core/connection.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

#include "platform/environment.h"
#include "platform/hosts.h"
#include "platform/text.h"
#include "platform/translate.h"
#include "server/protocol/base64.h"

namespace gui {
namespace {

using namespace okv;
using platform::formatted;
using platform::translate;
using Voice = Connection::Voice;

constexpr std::chrono::seconds goodbye_patience{2};

void say(Voice voice, const std::string& text) {
  if (voice == Voice::aloud) std::fputs(text.c_str(), stderr);
}

// Statuses without a text of their own are shown by number, so a new refusal is still reported.
std::string explanation_of(int refusal) {
  switch (refusal) {
    case host_unknown:
      return std::string(
                 translate("search: Server couldn't resolve hostname for this machine!\n")) +
             translate("search: Please fix server and restart.\n");
    case host_not_listed:
    case host_not_listed_for_login:
      return std::string(translate("Unauthorized host!")) + '\n';
    case wrong_password:
      return std::string(translate("Invalid login information!")) + '\n';
    default:
      return formatted(translate("search: Server returned unexpected status (%d)!\n"), refusal);
  }
}

}  // namespace

Connection::Connection(std::string host, DebugLog& debug) : host_(std::move(host)), debug_(debug) {
  if (host_.empty()) host_ = platform::environment("AVERINSERVER").value_or("");
  if (host_.empty()) host_ = platform::host_name();
}

bool Connection::open_connection(Voice voice) {
  const char* host = host_.c_str();
  debug_.dbgprintf("Initializing connection to Averin server (%s).\n", host);
  const auto address = platform::find_host(host_);
  if (!address) {
    debug_.dbgprintf("Can't get IP address for server \"%s\".\n", host);
    say(voice, formatted(translate("Can't get addr for %s\n"), host));
    return false;
  }
  auto client = Client::connect(*address);
  if (!client) {
    const auto cause = Client::connect_error();
    debug_.dbgprintf("Couldn't connect to Averin server (%s)!\nError- %s\n", host, cause.c_str());
    say(voice,
        formatted(translate("Couldn't connect to Averin server (%s)!\n"), host) + cause + '\n');
    return false;
  }
  // The old client is replaced only now, so a failed attempt leaves it in place and `broken_` as
  // it was.
  client_ = std::move(client);
  broken_ = false;
  return true;
}

std::optional<int> Connection::server_attributes() {
  // Goes through `attempt`, because a server that cannot answer this is still usable.
  const auto attributes = attempt<int>(OKVPROC_ATTR, Nothing{}, time_out_);
  if (!attributes) debug_.dbgprintf("RPC: server_attributes call failed: %s\n", error().c_str());
  return attributes;
}

bool Connection::log_in_implicitly() {
  const passwd* account = ::getpwuid(::getuid());
  const std::string user = account != nullptr ? account->pw_name : "dontknow";
  // An overlong account name is cut to fit, where `log_in` refuses one. A user without an account
  // entry logs in as "dontknow".
  return server_login(Voice::aloud, {.user = user.substr(0, max_user_name)});
}

bool Connection::log_in(const std::string& user, const std::string& password) {
  const okv_start login{.user = user, .password = uuencode(password)};
  if (user.size() > max_user_name || login.password.size() > max_encoded_password) return false;
  // The server may have been restarted while the login panel was waiting.
  const bool alive = call<Nothing>(NULLPROC) || open_connection(Voice::quiet);
  // The login is kept for repairs only after the server has accepted it, so a wrong password does
  // not replace one that worked.
  if (!alive || !server_login(Voice::quiet, login)) return false;
  panel_login_ = login;
  return true;
}

void Connection::serve_callbacks() {
  if (!callback_) return;
  // Goes on until no call-back is waiting. They are answered even when nobody has set
  // `on_callback`.
  while (const auto call = callback_->serve()) {
    if (on_callback) on_callback(*call);
  }
}

std::optional<std::vector<Dataset>> Connection::load_dataset() {
  const auto record = call<okv_dataset>(OKVPROC_GET_DATASET);
  if (!record) {
    debug_.dbgprintf("Failed to call OKVPROC_GET_DATASET: %s\n", error().c_str());
    say(Voice::aloud, client_->report(translate("Couldn't read dataset from server")) + '\n');
    return std::nullopt;
  }
  // The call itself went well, so an empty answer does not mark the connection as broken, unlike
  // the failure above.
  if (record->status == 0) {
    debug_.dbgprintf("No dataset found on server.\n");
    say(Voice::aloud, std::string(translate("No dataset found on server.")) + '\n');
    return std::nullopt;
  }
  return record->datasets;
}

std::vector<std::string> Connection::load_literals() {
  const auto record = attempt<okv_literals>(OKVPROC_GET_LITERALS, Nothing{}, time_out_);
  // A failed call and an empty list both fall back on the built-in terms, so the caller need not
  // handle either.
  return record && !record->terms.empty() ? record->terms : okv_literals::built_in().terms;
}

std::optional<std::string> Connection::greeting() {
  const auto record = call<okv_comments>(OKVPROC_STARTMSG);
  if (!record) debug_.dbgprintf("Call to OKVPROC_STARTMSG failed: %s\n", error().c_str());
  if (!record || record->length == 0) return std::nullopt;
  return record->text;
}

bool Connection::reset_connection() {
  debug_.dbgprintf("Attempting to reset connection to Averin...\n");
  // Each step runs only if the one before it worked. Opening clears `broken_` and a refused login
  // does not set it again, so the outcome of the whole chain has to be stored here.
  broken_ = !(open_connection(Voice::quiet) && server_login(Voice::quiet, panel_login_) &&
              call<int>(RELOAD_CNAMES));
  return !broken_;
}

bool Connection::quit() {
  serve_callbacks();
  // With no client there is nobody to take leave of, which counts as success. `attempt` does not
  // serve call-backs, hence the separate step before it, and the short limit keeps a silent server
  // from holding up the exit.
  if (!client_ || attempt<Nothing>(OKVPROC_QUIT, Nothing{}, goodbye_patience)) return true;
  debug_.dbgprintf("Failed to call OKVPROC_QUIT: %s.\n", error().c_str());
  return false;
}

std::optional<int> Connection::search_ping_server() {
  // The first call pays for the start of the session, so the second is timed.
  if (!attempt<Nothing>(NULLPROC, Nothing{}, time_out_)) {
    // Only noted: the second call decides, and its failure does mark the connection as broken.
    debug_.dbgprintf("search_ping_server: First call to NULLPROC failed: %s\n", error().c_str());
  }
  const auto start = std::chrono::steady_clock::now();
  if (!call<Nothing>(NULLPROC)) {
    debug_.dbgprintf("search_ping_server: 2nd call to NULLPROC failed: %s\n", error().c_str());
    return std::nullopt;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Whole milliseconds, rounded down: 1.9 ms gives 1, and anything under 1 ms gives 0.
  const auto round_trip = static_cast<int>(elapsed / std::chrono::milliseconds(1));
  debug_.dbgprintf("search_ping_server: Round Trip time = %dms\n", round_trip);
  return round_trip;
}

bool Connection::register_callback(Voice voice) {
  // An existing service is kept, so its program number stays the same through later logins. If
  // creation fails, the next login tries again.
  if (!callback_) callback_ = CallbackService::create();
  if (!callback_) say(voice, translate("svcudp_create failed for call-back.\n"));
  return callback_ != nullptr;
}

bool Connection::server_login(Voice voice, okv_start login) {
  const auto round_trip = search_ping_server();
  if (!round_trip) say(voice, translate("Call to server NULLPROC failed\n"));
  if (!round_trip || !register_callback(voice)) return false;
  // `login` is a copy, so these measured values do not get into the login kept for repairs.
  login.link_speed = *round_trip;
  login.callback_program = callback_->program();
  debug_.dbgprintf("Round-trip: %dms\tCallback: %u\tUser:%s\n", login.link_speed,
                   login.callback_program, login.user.c_str());

  const auto answer = call<int>(OKVPROC_START, login);
  if (!answer) {
    debug_.dbgprintf("Call to OKVPROC_START failed: %s\n", error().c_str());
    say(voice, client_->report(translate("Couldn't send startup data\n")) + '\n');
    return false;
  }
  // A negative answer is a refusal, and zero or more is the session key. A refusal leaves the
  // previous `auth_id_` alone.
  if (*answer < 0) {
    debug_.dbgprintf("Averin LOGIN failed: %d\n", *answer);
    say(voice, explanation_of(*answer));
    return false;
  }
  debug_.dbgprintf("Successful log-in to Averin - auth ID = %d.\n", *answer);
  auth_id_ = *answer;
  return true;
}

}  // namespace gui
