// The GUI's connection to the search server: logging in, calling, and repairing it when it breaks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/core/debug_log.h"
#include "server/protocol/callback.h"
#include "server/protocol/client.h"

namespace gui {

class Connection {
 public:
  /// Whether failures are also explained on standard error.
  enum class Voice { quiet, aloud };

  /// An empty host stands for $AVERINSERVER, or else this machine.
  Connection(std::string host, DebugLog& debug);

  const std::string& host() const { return host_; }
  /// Of every call but the goodbye.
  void set_time_out(std::chrono::seconds time_out) { time_out_ = time_out; }
  std::chrono::seconds time_out() const { return time_out_; }

  bool open_connection(Voice voice);
  /// `okv::Attribute` bits. Nothing from a server too old to tell.
  std::optional<int> server_attributes();

  /// Under the user's login name, without a password.
  bool log_in_implicitly();
  bool log_in(const std::string& user, const std::string& password);
  /// The session key, which goes with every search and document request.
  int auth_id() const { return auth_id_; }
  /// Null before the first attempt to log in; the same service ever after.
  const okv::CallbackService* callback() const { return callback_.get(); }
  /// Answers the call-backs that are waiting, and tells `on_callback` of each.
  void serve_callbacks();
  /// May be called from within any call to the server, so it must make none itself.
  std::function<void(const okv::CallbackService::Call&)> on_callback;

  std::optional<std::vector<okv::Dataset>> load_dataset();
  std::vector<std::string> load_literals();
  /// Nothing when there is none.
  std::optional<std::string> greeting();

  /// Nothing when the call fails, which marks the connection as broken.
  template <typename Result>
  std::optional<Result> call(std::uint32_t procedure, okv::Payload argument = okv::Nothing{}) {
    serve_callbacks();  // The server answers nothing while it waits for us.
    auto result = attempt<Result>(procedure, argument, time_out_);
    if (!result) broken_ = true;
    return result;
  }
  /// The reason for the last failure, whatever calls a repair has made since.
  const std::string& error() const { return error_; }

  bool is_broken() const { return broken_; }
  /// Connects and logs in anew; true when the connection works again.
  bool reset_connection();
  /// Says goodbye; false when the server did not hear it.
  bool quit();

 private:
  /// A call whose failure does not mark the connection as broken.
  template <typename Result>
  std::optional<Result> attempt(std::uint32_t procedure, okv::Payload argument,
                                std::chrono::seconds time_out) {
    auto result = client_->call<Result>(procedure, argument, time_out);
    if (!result) error_ = client_->error();
    return result;
  }

  /// The round trip to the server, in milliseconds.
  std::optional<int> search_ping_server();
  bool register_callback(Voice voice);
  bool server_login(Voice voice, okv::okv_start login);

  std::string host_;
  DebugLog& debug_;
  std::chrono::seconds time_out_{30};
  std::optional<okv::Client> client_;
  std::unique_ptr<okv::CallbackService> callback_;
  bool broken_ = false;
  std::string error_;
  int auth_id_ = 0;
  okv::okv_start panel_login_;  // For repairs. Empty after an implicit login.
};

}  // namespace gui
