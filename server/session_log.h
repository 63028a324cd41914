// The session log, `logfile` in the installation, which all sessions append to under option -L.
#pragma once

#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "server/settings.h"

namespace server {

class SessionLog {
 public:
  explicit SessionLog(const Settings& settings) : settings_(settings) {}

  /// Starts a new session id.
  void login(const std::string& user, const std::string& host);
  /// Advances the number that ties the following lines to their search.
  void count_query() { ++query_number_; }
  void collection_searched(std::string_view name) const;
  void search_ended(std::string_view query, std::size_t line_count, double seconds) const;
  /// Follows the search's QUERY line when the engine could not search its collections.
  void search_failed(int code, std::string_view collections) const;
  void document_fetched(std::string_view path) const;
  void session_ended() const;

 private:
  void make_log_entry(std::string_view kind, std::initializer_list<std::string_view> fields) const;

  const Settings& settings_;
  std::string session_id_;
  int query_number_ = 0;
};

/// Local time: years since 1900, month, day, hour and minute, of at least two digits each.
std::string log_timestamp(std::time_t time = std::time(nullptr));

}  // namespace server
