// One line for each event:
//
//   HELLO|session id|user@host|timestamp|x11
//   CNAME|session id|query number|collection
//   QUERY|session id|query number|timestamp|query|result lines|seconds
//   ERROR|session id|query number|code|collections, separated by blanks
//   FNAME|session id|query number|path
//   ADIEU|session id|timestamp|none
//
// The session id is server.timestamp.pid, and empty before a login.
#include "server/session_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"

namespace server {

std::string log_timestamp(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  return platform::formatted("%02d%02d%02d%02d%02d", local.tm_year, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour, local.tm_min);
}

void SessionLog::login(const std::string& user, const std::string& host) {
  const auto now = log_timestamp();
  session_id_ = platform::host_name() + "." + now + "." + std::to_string(::getpid());
  make_log_entry("HELLO", {user + "@" + host, now, "x11"});
}

void SessionLog::collection_searched(std::string_view name) const {
  make_log_entry("CNAME", {std::to_string(query_number_), name});
}

void SessionLog::search_ended(std::string_view query, std::size_t line_count,
                              double seconds) const {
  make_log_entry("QUERY", {std::to_string(query_number_), log_timestamp(), query,
                           std::to_string(line_count), platform::formatted("%2.1f", seconds)});
}

void SessionLog::search_failed(int code, std::string_view collections) const {
  make_log_entry("ERROR", {std::to_string(query_number_), std::to_string(code), collections});
}

void SessionLog::document_fetched(std::string_view path) const {
  make_log_entry("FNAME", {std::to_string(query_number_), path});
}

void SessionLog::session_ended() const { make_log_entry("ADIEU", {log_timestamp(), "none"}); }

void SessionLog::make_log_entry(std::string_view kind,
                                std::initializer_list<std::string_view> fields) const {
  if (!settings_.has(okv::session_logged)) return;
  std::string line = std::string(kind) + '|' + session_id_;
  // Fields come from the client, who must not be able to forge a field or a line.
  const auto separates = [](char c) { return c == '|' || c == '\n' || c == '\r'; };
  for (const auto field : fields) {
    line += '|';
    std::ranges::replace_copy_if(field, std::back_inserter(line), separates, ' ');
  }
  // One write in append mode keeps the lines of different sessions apart.
  const auto log =
      platform::open_file(settings_.kvhome + "/logfile", O_WRONLY | O_APPEND | O_CREAT);
  if (log) platform::write_fully(log.get(), line + '\n');
}

}  // namespace server
