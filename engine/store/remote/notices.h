// The receivers of what a server reports while a long operation runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/store/remote/packets.h"

namespace orvex {

struct EchoTable;

/// A record that a server names in its notices. It has an id, sent as "H", for as long as it lives.
class Echoed {
 public:
  explicit Echoed(ZRAPIH* api);
  Echoed(const Echoed&) = delete;
  Echoed& operator=(const Echoed&) = delete;
  virtual ~Echoed();

  std::uint32_t echo_id() const { return id_; }

  /// The record of this kind with this id; else null, with `bad_handle` raised at `who`.
  template <typename Record>
  static Record* find(ZRAPIH* api, std::uint32_t id, Site who) {
    auto* record = dynamic_cast<Record*>(find_any(api, id));
    if (!record) zreserr(api, Error::bad_handle, who);
    return record;
  }

 private:
  static Echoed* find_any(ZRAPIH* api, std::uint32_t id);

  std::shared_ptr<EchoTable> table_;
  std::uint32_t id_;
};

/// An index job that runs on a server.
class RemoteJob : public Echoed {
 public:
  using Echoed::Echoed;
  /// As `zripmsg`. An error that came with the message is in the context.
  virtual void record_message(int code, std::int32_t value, std::string_view text) = 0;
};

/// A query whose results a server sends.
struct RemoteQuery : Echoed {
  using Echoed::Echoed;

  std::int32_t count = 0;    ///< Negative when the server reported an error.
  std::uint16_t object = 0;  ///< The object of the session store that takes the results.
  ZRNFB* connection = nullptr;
};

/// Read the rest of a notice: a message of an index job; the results of a query.
int zrniinfo(ZRAPIH* api, ZRNFB* connection);
int zrnqinfo(ZRAPIH* api, ZRNFB* connection);

/// The network layer's scratch buffer, which only grows. It is valid until the next call.
ByteSpan zrnscrch(ZRAPIH* api, std::size_t size);

}  // namespace orvex
