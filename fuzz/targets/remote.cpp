// What a remote engine server sends.
//
//   what the client does (1 byte)   protocol version (1 byte)   the packets after the login
#include "engine/index/job/kinds.h"
#include "engine/store/catalog/access.h"
#include "engine/store/document.h"
#include "engine/store/items.h"
#include "engine/store/remote/connections.h"
#include "engine/store/remote/nodes.h"
#include "fuzz/engine_target.h"
#include "tests/support/engine/collection_fixture.h"
#include "tests/support/hex.h"

namespace fuzz {
namespace {

using namespace orvex;

constexpr std::size_t packet_size = 1024;
// The version byte that the seeds carry; the fuzzer may change it to any other.
constexpr std::uint8_t current_version = 56;

// There is no such transport, so a broken connection is not made again over the network.
const ZRCFGLOC far{.path = "/far.cfg", .directory = "/", .node = "peer", .transport = "playback"};

// A connection whose other side is the input: reads take the next bytes of it, and what the client
// sends is dropped. The replies therefore do not depend on the requests. The bytes are only
// viewed, so the input must outlive the connection.
class Playback final : public ZRNFB {
 public:
  Playback(ZRAPIH* context, ByteView bytes) : ZRNFB(context, fuzz::packet_size), in_(bytes) {}

  int read(ByteSpan buffer) override {
    // The end of the input looks like a server that has hung up, so a client that waits for more
    // gets an error and does not hang.
    if (in_.at_end()) return fail(api, NetworkError::closed, Site{});
    if (buffer.empty()) return 1;
    // May return less than was asked for: with 10 bytes left and a buffer of 64 it gives 10, and
    // the caller has to read again.
    const ByteView bytes = in_.bytes(std::min(buffer.size(), in_.remaining()));
    std::ranges::copy(bytes, buffer.begin());
    return static_cast<int>(bytes.size());
  }
  int write(ByteView) override { return 0; }
  int close() override { return 0; }

 private:
  ByteReader in_;
};

bool look_up(ZRAPIH* api) {
  ZRCFGLOC location;
  // The server is named as node and transport, here "peer/playback", which matches the connection
  // that `run` puts in place.
  return zrnfind(api, "far", location, far.node + '/' + far.transport) == 0;
}

bool search(ZRAPIH* api) {
  const OpenCollection collection(api, far, "r");
  return collection && collection.search("word");
}

bool read_records(ZRAPIH* api) {
  const OpenCollection collection(api, far, "r");
  std::int32_t highest = 0;
  // The replies are played back in a fixed order, so the order of these calls is part of the
  // seed's format. That holds for all of these clients: a call added or moved needs its packets
  // added or moved in `conversations`.
  return collection && zrbhgi(api, collection.handle, Item::highest_record, highest) == 0 &&
         collection.read_records();
}

bool change_records(ZRAPIH* api) {
  const OpenCollection collection(api, far, "w");
  // Without a collection there is no handle to use, so the cursor stays null and the check below
  // ends the run.
  const auto cursor =
      collection ? zrchop(api, collection.handle, {}, {}, CursorFlag::write) : nullptr;
  ZRCREC record = test::document_record("a", "s", {{100, "x"}});
  ZRCREC found;
  Stream fields;
  if (!cursor || zrchwr(api, *cursor, record) != 0 ||
      zrcssdup(api, *cursor, fields, record, 1, found) < 0) {
    return false;
  }
  // Lets go of the stream from the lookup before the rewrite, which gets the same variable to
  // fill.
  fields.reset();
  return zrcsrwrt(api, *cursor, record, fields, Rewrite::want_stream) == 0;
}

bool read_document(ZRAPIH* api) {
  const OpenCollection collection(api, far, "r");
  ZRCREC record = test::document_record("a");
  ZRFATTR file;
  if (!collection || zrbfgi(api, collection.handle, record, nullptr, Attribute::size, file) != 0) {
    return false;
  }
  const Stream document = zrbfop(api, collection.handle, record);
  if (!document) return false;
  // Reads one byte, notes the place, reads to the end and goes back, where another byte must
  // follow. So a sound document has at least two: for "some text" the first read gives "s" and the
  // one after the seek "o".
  zrfgetc(document.get());
  Position place(zrftsize(document.get()));
  zrftell(document.get(), place.data());
  read_rest(document.get());
  return zrfseek(document.get(), place.data()) == 0 && zrfgetc(document.get()) != no_byte;
}

bool follow_job(ZRAPIH* api) {
  const auto job = start_remote_job(api, {.program = "fuzz"}, far);
  ZRBISTAT status;
  return job && job->resume(-1, false, status) > 0;
}

struct Conversation {
  bool (*client)(ZRAPIH* api);
  /// The values of each packet in a sound one. "!" marks an asynchronous packet.
  Inputs replies;
};

// An entry's place here is what the first byte of an input selects, so reordering, inserting or
// removing entries changes what stored inputs do.
std::vector<Conversation> conversations() {
  // The reply to opening the collection, with which four of the conversations start. The 64 digits
  // at its end are 32 zero bytes.
  const std::string opened =
      "'/far.cfg' 00 0000 0007 0080 0040 0007 0000 4000 1E00 0000 0400 0010 00FD 06 06" +
      std::string(64, '0');
  const std::string cursor = "0000 0000002A";
  const std::string bare = "00000008 0000 0000 0000";
  return {
      {look_up, {"0000 '/far.cfg' 00 '/' 00 00"}},
      {search,
       {opened, "0000 '/tmp/s' 00", "00FD", "00FD", "0000 00000063",
        "!0000 0001 00000001 0000 00000001 0000 0000 0000 00000000 0000",
        "00000011 3FC00005 40000000", "FFFFFFFF 00000000 00000000 0000 0000 0000",
        "0000 00000046 0000", "0000", "0000", "0000"}},
      {read_records,
       {opened, "0000 00000009", cursor, "00000003 0002 0000  00000003 0001 0001 0003",
        "00000063 0020 0001 'name' 00 't' 00  0002 006E 'id' 00000010  0002 00000064",
        "00000004 0000 0001 0016 0000 0000", "0000", "0000"}},
      {change_records,
       {opened, cursor, "0000", "0000 00000008", "0000 0001" + bare, "0004 00000000", "0000",
        "0000" + bare, "0000 00000000  00000056 0001 0000 0000", "0000", "0000", "0000"}},
      {read_document,
       {opened, "0000 00000005 FFFFFFFF 00000000 0080", "0000 00000055 0001 0000 0001 AABBCCDD",
        "0000 AABBCCDD 0004 'some'", "0002 01020304 0005 ' text'", "0000",
        "0000 AABBCCDD 0004 'some'", "0000", "0000"}},
      {follow_job,
       {"0000 00000005", "!0001 00000001 0003 00000005 'a' 00", "!0001 00000001 0009 00000000 00"}},
  };
}

void write_packet(ByteWriter& out, std::string_view reply) {
  constexpr std::size_t head_size = 3;
  const bool is_notice = reply.starts_with('!');
  // The flag converts to 0 or 1, so this skips the "!" when there is one.
  const std::string values = test::bytes_from_hex(reply.substr(is_notice));
  out.u8(is_notice ? 1 : 2);
  // The length counts the head too, which is the kind in one byte and this length in two. The
  // reply "0000" has two bytes of values, so the length is 5.
  out.u16(head_size + values.size());
  out.text(values);
}

class RemoteServer final : public EngineTarget {
 public:
  Inputs seeds() override {
    Inputs seeds;
    for (const auto& conversation : conversations_) {
      // There is one seed for each conversation, so the number of seeds so far is the index of the
      // current one. The packets are written behind these two bytes.
      Bytes seed{static_cast<std::uint8_t>(seeds.size()), current_version};
      ByteWriter out(seed);
      for (const auto& reply : conversation.replies) write_packet(out, reply);
      seeds.emplace_back(text_of(seed));
    }
    return seeds;
  }

  bool run(std::string_view input) override {
    ByteReader in(bytes_of(input));
    // The remainder makes every byte select a client: with six conversations, 8 selects number 2,
    // `read_records`. The client and the version are read in separate statements, which fixes
    // their order.
    const auto client = conversations_[in.u8() % conversations_.size()].client;
    const std::uint8_t version = in.u8();
    const Engine engine;
    ZRNCONN* slot = nullptr;
    // Filling the slot for this node and transport beforehand makes the client find a connection
    // already there. Both names must be those of `far`, or it would look elsewhere.
    zrncfind(engine.api, far.node, far.transport, slot);
    *slot = {.connection = std::make_unique<Playback>(engine.api, in.rest()),
             .node = far.node,
             .transport = far.transport};
    // The login is not played back, so the version that it would settle is set here, before the
    // client sends anything.
    slot->connection->version = version;
    return client(engine.api);
  }

 private:
  // Built once for each target and constant, so `seeds` and `run` number the conversations alike.
  const std::vector<Conversation> conversations_ = conversations();
};

}  // namespace

void add_remote_targets(Registry& targets) { targets.add<RemoteServer>("remote"); }

}  // namespace fuzz
