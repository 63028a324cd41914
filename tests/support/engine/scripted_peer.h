// A stand-in for a remote engine server: it plays a script on the loopback address.
//
// Bytes are written as for `bytes_from_hex`:
//
//   peer.login().expect("0002 0007").send("0000").start();
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/hex.h"

namespace test {

/// Whatever differs from the script fails the test, and the peer hangs up.
class ScriptedPeer {
 public:
  ScriptedPeer();
  /// Waits for the script's end. Steps that the client has not reached by then fail the test.
  ~ScriptedPeer();

  /// "tcp" and the port; and the same as an entry of ZRNPATH.
  std::string transport() const;
  std::string node_path() const { return "127.0.0.1/" + transport(); }

  /// These values come next, in packets of any size.
  ScriptedPeer& expect(std::string_view values);
  /// These bytes come next, packet heads and all.
  ScriptedPeer& expect_raw(std::string_view bytes);
  /// Takes the next packet, whatever it holds, and shows its values to `inspect` if there is one.
  ScriptedPeer& take_packet(std::function<void(std::string_view values)> inspect = {});

  /// One data packet; one asynchronous packet; bytes as they are.
  ScriptedPeer& send(std::string_view values);
  ScriptedPeer& notify(std::string_view values);
  ScriptedPeer& send_raw(std::string_view bytes);
  /// An asynchronous packet whose values are only known when its turn comes.
  ScriptedPeer& notify(std::function<std::string()> values);

  /// The next step, if there is one, waits for a new connection.
  ScriptedPeer& hang_up();

  /// Accepts any login at the current protocol.
  ScriptedPeer& login(int version = 56, int packet_size = 1024);
  /// Answers the look-up of a collection, and its opening as the server's handle 7.
  ScriptedPeer& find_collection(std::string_view name);
  ScriptedPeer& open_collection(std::string_view flags = "0007");
  ScriptedPeer& close_collection() { return expect("0002 0007").send("0000"); }

  /// Plays the script. The last connection stays open until the peer is destroyed.
  void start();

 private:
  ScriptedPeer& add(std::function<bool()> step);
  bool is_ready(int descriptor) const;
  bool receive(std::size_t count, std::string& bytes) const;
  bool receive_packet();
  bool send_packet(char type, const std::string& values) const;

  platform::Descriptor listener_;
  platform::Descriptor client_;
  platform::Pipe stop_;
  int port_ = 0;
  std::vector<std::function<bool()>> steps_;
  std::string unmatched_;
  std::thread player_;
};

}  // namespace test
