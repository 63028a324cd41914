// A session: the process that serves one client's connection, and what it knows of that client.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/files.h"
#include "server/documents.h"
#include "server/login.h"
#include "server/protocol/call_transport.h"
#include "server/searches.h"

namespace server {

class Session {
 public:
  Session(const Settings& settings, int key) : settings_(settings), key_(key) {}

  /// Serves until the client quits or vanishes, or SIGTERM comes. Returns the exit status. The
  /// `first_call_watch` is the daemon's, as in `NewClient`.
  int serve(platform::Descriptor connection, platform::Descriptor first_call_watch = {});

 private:
  enum class Ending { quit, terminated, late_call, client_gone, cannot_wait };

  // session.cpp: the life of the process.
  bool open_transport(platform::Descriptor connection, platform::Descriptor first_call_watch);
  std::optional<Ending> wait_and_serve(int signals);
  int end(Ending ending);
  [[noreturn]] void end_by(int signal);
  /// How long the call in hand may still take to come: nothing when none has begun.
  std::optional<std::chrono::milliseconds> time_for_call() const;
  void call_back() const;

  // procedures.cpp: the remote procedures.
  /// The dispatcher.
  void okvproc(std::uint32_t procedure, SVCXPRT* transport);
  int okv_login(const okv::okv_start& login);
  int search(const okv::okv_search& request);
  okv::okv_doc_return fetch(const okv::okv_get_doc& request);
  bool accepts(int key) const { return logged_in_ && key == key_; }

  const Settings& settings_;
  const int key_;
  std::unique_ptr<okv::CallTransport> transport_;
  int connection_ = -1;  // The transport's.

  Caller caller_;
  bool logged_in_ = false;
  bool quit_ = false;
  std::uint32_t callback_program_ = 0;
  bool wants_callback_ = true;
  int link_speed_ = 0;

  AllowedCollections allowed_;
  SessionLog log_{settings_};
  Searches searches_{settings_, log_};
  Documents documents_{settings_, log_};
};

}  // namespace server
