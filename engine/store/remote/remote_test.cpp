/*
 * Runs the client half of the remote protocol against a scripted peer and checks both the bytes
 * that go out and the results that come back. A test first queues what the peer expects and sends,
 * in hex with quoted text, then starts it and makes its calls in the same order; a call that
 * should send nothing has no entry in the script. The closing of collections, cursors and streams
 * is scripted too, so the order in which a test's locals are destroyed matters. The last test
 * pairs two real sockets without the peer.
 */
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <map>

#include "engine/base/objects/records.h"
#include "engine/index/filter_chain.h"
#include "engine/store/catalog/codec.h"
#include "engine/store/document.h"
#include "engine/store/remote/connections.h"
#include "engine/store/remote/naming.h"
#include "engine/store/remote/nodes.h"
#include "engine/store/remote/notices.h"
#include "engine/store/remote/session_stores.h"
#include "tests/support/engine/collection_fixture.h"
#include "tests/support/engine/scripted_peer.h"

namespace orvex {
namespace {

using test::document_record;
using test::ScriptedPeer;

class Remote : public test::CollectionTest {
 protected:
  // Runs before the members are destroyed, so the peer is still there to answer while the
  // collections close.
  ~Remote() override { close_all(); }

  // Starts the peer, so the script has to be complete by now.
  ZRNFB* connect() {
    peer.start();
    return zrnconn(api, "127.0.0.1", peer.transport());
  }
  ScriptedPeer& opens_far(int version = 56) {
    return peer.login(version).find_collection("far").open_collection();
  }
  // Later requests name the collection as 0007 and the cursor as 2A.
  ScriptedPeer& opens_cursor() {
    return opens_far().expect("0005 0007").take_packet().send("0000 0000002A");
  }
  std::string failure() const {
    return std::to_string(number_of(error())) + '/' + std::to_string(zregsub(api));
  }

  ScriptedPeer peer;
  // Declared after `peer`, which has to exist before its path can be asked for.
  test::ScopedVariable nodes{"ZRNPATH", peer.node_path()};
  test::ScopedVariable host{"HOST", "h"};
};

TEST_F(Remote, FindsOpensAndReadsACollection) {
  peer.expect_raw("02 00 0D 00 F9 00 38 04 00 00 00 68 00").expect_raw("02 00 05 00 04");
  peer.send("0000 0400 0032")
      .expect("0000 'far' 00 0000")
      .send("0000 '/d/far.cfg' 00 '/d/' 00 'p' 00");
  peer.expect("0001 '/d/far.cfg' 00 '/d/' 00 'p' 00 'r' 00 'r' 00");
  peer.send("'/real.cfg' 00 0000 0007 0080 0040 0007 0000 0130 1E00 0001 0002 0003 00FD 06 05 80" +
            std::string(62, '0'));
  peer.expect("0003 0007 0001").send("0000 00000009");
  peer.expect("0005 0007 0000 0000 0004").send("0000 0000002A");
  peer.expect("0008 0000002A 00000003 0001 0000 0000")
      .send("00000003 0002 0000  00000003 0001 0001 0003");
  peer.expect("0000")
      .send("00000063 0020 0001 'caf' E9")
      .send("00 't' 00  0002 006E 'id' 00000010  0002 00000064");
  // The reply ends with the stream's description: id 55, readable, status 0, one server word and
  // its value for the start.
  peer.expect("0011 0007 'caf' E9 00 0002 00000003 't' 00")
      .send("0000 00000055 0001 0000 0001 AABBCCDD");
  peer.expect("0014 00000055").send("0000 AABBCCDD 0004 'some'");
  // Status 2 marks the last buffer, so no third fill is asked for; its 5 bytes are spread over two
  // packets.
  peer.expect("0014 00000055").send("0002 01020304 0005 ' te'").send("'xt'");
  peer.expect("0013 00000055 AABBCCDD")
      .send("0000")
      .expect("0014 00000055")
      .send("0000 AABBCCDD 0004 'some'");
  // The length 9 counts the packet's own 3 bytes, the request's 2 and the id's 4. There is no word
  // to tell of a failed stream, since a server at version 50 is below `definitions_protocol`.
  peer.expect_raw("02 0009 0012 00000055").send("0000");
  peer.expect("0006 0000002A").send("0000").close_collection().start();

  const ZRBHANDLE far = open("far", "r", "r");
  ASSERT_NE(far, ZRBHANDLE::none) << failure();
  EXPECT_EQ(item(far, Item::searchable), 2);
  EXPECT_EQ(item(far, Item::field_gap), 3);
  EXPECT_EQ(item(far, Item::highest_record), 9);
  // The login answered version 0x32, which is 50, and this item needs a newer server.
  EXPECT_EQ(item(far, Item::long_records), -1);
  EXPECT_EQ(error(), Error::server_too_old);
  const auto cursor = reader(far);
  EXPECT_EQ(cursor->buffer_size, 528U);
  const ZRCREC record = read(*cursor, 3);
  EXPECT_EQ(record.header, (ZRCHDR{99, 32, HeaderFlag::file_date, "caf\xE9", "t"}));
  EXPECT_EQ(std::tuple(test::fields_text(record), record.fields.at(0).position, record.time),
            std::tuple("110=id", 16, 100U));

  // Declared after the cursor and so destroyed before it, as the script has it: 0012 closes the
  // stream, then 0006 the cursor.
  const Stream document = zrbfop(api, far, record);
  ASSERT_TRUE(document) << failure();
  Position place(2);
  zrfgetc(document.get());
  zrftell(document.get(), place.data());
  zrfgetc(document.get());
  EXPECT_EQ(zrfseek(document.get(), place.data()), 0) << "within the buffer: no request";
  EXPECT_EQ(read_rest(document.get()), "ome text");
  // The buffer with ' text' is held now, so the saved words differ: the server seeks, 'some' is
  // filled again and one byte is skipped.
  EXPECT_EQ(zrfseek(document.get(), place.data()), 0);
  EXPECT_EQ(zrfgetc(document.get()), 'o');
}

TEST_F(Remote, WritesFindsAndRewritesRecords) {
  const std::string head = "00000000 0001 0001 0002";
  const std::string body = "00000000 0020 0000 'a' 00 's' 00  0001 0064 'x'  0000";
  const std::string bare = "00000008 0000 0000 0000";
  opens_cursor()
      .expect("000C 0000002A 0000 0000" + head)
      .send("0000")
      .expect(body)
      .send("0000 00000008");
  // Refused on the head, so no body follows. The error record is status 1, error 0x0D, sub-code 0
  // and site 0x1388, which is 5000.
  peer.expect("000C 0000002A 0000 0000" + head).send("0001 000D 0000 1388");
  peer.expect("0007 0000002A 0200 00000000").send("00000008 0004 0000");
  peer.expect("000D 0000002A 0010").send("0000");
  peer.expect("000B 0000002A 'a' 00 's' 00 0000 00000001 0000 0000 0000").send("0000 0001" + bare);
  peer.expect("0000").send("0004 00000000");
  peer.expect("002F 0000002A 0000 0002" + head).send("0000").expect(body).send("0000" + bare);
  peer.expect("0000").send("0000 00000000  00000056 0001 0000 0000");
  // The stream is closed ahead of its cursor, though the test still holds it in `fields` when it
  // calls `zrchcl`.
  peer.expect("0012 00000056 0000").send("0000").expect("0006 0000002A").send("0000");
  peer.close_collection().start();

  auto cursor = writer(open("far"));
  // The field with id `field::end` is not sent: the head counts one field and the body has just
  // 0x64, which is 100.
  ZRCREC record = document_record("a", "s", {{field::end, "skipped"}, {100, "x"}});
  EXPECT_EQ(write(*cursor, record), 8);
  EXPECT_EQ(write(*cursor, record), -1);
  EXPECT_EQ(*static_cast<ZRERR*>(api), (ZRERR{Error::too_long, 0, Site{5000}}));
  RecordRef place;
  EXPECT_EQ(zrcrgi(api, *cursor, place, Move::next), 0);
  EXPECT_EQ(zrcrsi(api, *cursor, RecordStatus::queued), 0);
  Stream fields;
  ZRCREC found;
  EXPECT_EQ(zrcssdup(api, *cursor, fields, record, 1, found), 1);
  EXPECT_EQ(std::pair(found.id, found.status), std::pair(place.id, place.status));
  EXPECT_EQ(zrcsrwrt(api, *cursor, record, fields, Rewrite::want_stream), 0);
  // Refused without a request while the rewritten record's stream is open.
  EXPECT_EQ(zrchrd(api, *cursor, found, Move::next), -1);
  EXPECT_EQ(error(), Error::record_stream_open);
  EXPECT_EQ(zrchcl(api, std::move(cursor)), 0);
}

TEST_F(Remote, AsksAboutDocumentsAndReadsTheIndexLog) {
  opens_far().expect("003F 0007 'a' 00 0000 00000000").send("0000 '/far/a' 00");
  peer.expect("0010 0007 0000 'a' 00 00000000 's' 00 00000000 0080");
  // The time is all ones and must come back as 0xFFFFFFFF, not as -1.
  peer.send("0000 00000005 FFFFFFFF 00000000 0080");
  peer.expect("0028 0007 'a' 00 0008").send("0000 '../a' 00 0001");
  peer.expect("0002 0007").send("0001 0054 0000 0010").close_collection();
  for (int time = 0; time < 2; ++time) {
    peer.expect("0000 'far' 00 0001").send("0000 '/far.cfg' 00 '/' 00 00");
  }
  peer.expect("0025 '/far.cfg' 00 '/' 00 00").send("0000 00000009 00000000");
  peer.expect("0014 00000009").send("0000 00000000 0003 'log'").expect("0014 00000009");
  // A buffer of length 0 ends the text even without status 2.
  peer.send("0000 00000003 0000").expect("0012 00000009 0000").send("0000").start();

  const ZRBHANDLE far = open("far");
  ZRCREC record = document_record("a");
  std::string path;
  EXPECT_EQ(zrufulfn(api, record, far, path), 0);
  EXPECT_EQ(path, "/far/a");
  ZRFATTR file;
  EXPECT_EQ(zrbfgi(api, far, record, nullptr, Attribute::size, file), 0);
  EXPECT_EQ(std::pair(file.size, file.modified), std::pair(5L, 0xFFFFFFFFL));
  EXPECT_EQ(zrbfrel(api, far, record, HeaderFlag::from_current_directory), 1);
  EXPECT_EQ(record.header->name, "../a");
  EXPECT_EQ(zrbhcl(api, far), -1) << "in use on the server, so it stays open";
  EXPECT_EQ(close(far), 0);
  EXPECT_EQ(read_rest(zrfopn(api, "", "rl/127.0.0.1/far").get()), "log");
}

TEST_F(Remote, ReopensACursorReadsDefinitionsAndWritesAStream) {
  opens_cursor().expect("000A 0007 0000002A 0020 0000 0004").send("0000 0000002B");
  peer.expect("0006 0000002B").send("0000");
  // The time comes first, 0x4D or 77, and then the description of stream 57, which has no position
  // words.
  peer.expect("003D 0007 0000").send("0000 0000004D 00000057 0001 0000 0000");
  peer.expect("0014 00000057").send("0002 0002 'ab'").expect("0012 00000057 0000").send("0000");
  // The flags lack the readable bit, so the description ends here, with no status and no count of
  // position words.
  peer.expect("0011").take_packet().send("0000 00000058 1040");
  // Without position words the buffer takes 1024 - 4 = 1020 bytes, 0x3FC. The 1021st stays behind
  // until the close, where the server refuses it.
  peer.expect("0015 00000058 03FC '" + std::string(1020, 'x') + "'").send("0000");
  peer.expect("0015 00000058 0001 'x'").send("0001 002A 0000 0000");
  // The close is sent even after the failed write, with 0x20 for `StreamFlag::failed`, and the
  // caller still gets the write's error.
  peer.expect("0012 00000058 0020").send("0000").close_collection().start();

  const ZRBHANDLE far = open("far");
  EXPECT_TRUE(zrchro(api, far, reader(far), RecordStatus::container, {}, CursorFlag::read_only));
  Stream stream;
  std::uint32_t time = 0;
  ASSERT_EQ(zrdtrd(api, far, stream, time), 0);
  EXPECT_EQ(read_rest(stream.get()) + std::to_string(time), "ab77");
  stream.reset();
  stream = zrbfop(api, far, document_record("a", "sw"));
  EXPECT_EQ(zrfputs(std::string(1021, 'x'), stream.get()), 0);
  EXPECT_EQ(zrfclose(std::move(stream)), -1);
  EXPECT_EQ(error(), Error::no_space);
}

TEST_F(Remote, AServerThatBreaksTheProtocolIsANetworkErrorAndIsNotReused) {
  // Code 22 stands where the bytes run out as the peer hangs up, and 39 where what did arrive
  // contradicts the format, such as a length of 2, less than the packet's own 3 bytes, or 0x401,
  // one over the agreed 1024. The packet of 302 letters has the right length, 3 + 2 + 302 = 0x133,
  // so there it is the text itself that is refused.
  const std::pair<std::string, const char*> cases[] = {
      {"", "65/22"},
      {"02 00", "65/22"},
      {"02 0009 0000", "65/22"},
      {"02 0002", "65/39"},
      {"02 0401", "65/39"},
      {"02 0004 00", "65/39"},
      {"02 0133 0000 '" + std::string(302, 'x') + "'", "65/39"},
      {"01 000E 0001 00000063 0009 000000", "65/22"},
  };
  for (const auto& [reply, expected] : cases) peer.login().take_packet().send_raw(reply).hang_up();
  // Agrees on packets of 8 bytes, while an error record needs 3 + 4 * 2 = 11.
  peer.expect("00F9").take_packet().take_packet().send("0000 0008 0038").start();
  ZRCFGLOC location;
  for (const auto& [reply, expected] : cases) {
    EXPECT_EQ(zrfgsh(api, "far", location), -1);
    EXPECT_EQ(failure(), expected) << reply;
  }
  EXPECT_EQ(zrfgsh(api, "far", location), -1);
  EXPECT_EQ(failure(), "65/39") << "packets too small for an error record";
}

TEST_F(Remote, StreamSizesAreNotTrusted) {
  opens_far().take_packet().send("0000 00000055 0001 0000 00FF").hang_up();
  opens_far()
      .take_packet()
      .send("0000 00000055 0001 0000 0000")
      .take_packet()
      .send("0000 03FD")
      .start();
  for (const bool opens : {false, true}) {
    const ZRBHANDLE far = open("far");
    Stream document = zrbfop(api, far, document_record("a"));
    // The first open yields no stream; the second does, and its first fill fails, since 0x3FD is
    // one more than the buffer's 1020.
    EXPECT_EQ(document && zrfgetc(document.get()) == no_byte && document->failed(), opens);
    EXPECT_EQ(failure(), "65/39");
    document.reset();
    EXPECT_EQ(close(far), -1);
  }
}

TEST_F(Remote, ValuesAreCutIntoPacketsAndPutTogetherAgain) {
  // With packets of 12, 'abcd' and its zero make 10. The four-byte number is not split over the
  // last 2 but starts the next packet, while text is cut where the packet ends: 'efghi' makes 12
  // and 'jk' goes on alone.
  peer.login(56, 12).expect_raw(
      "02 000A 0001 'abcd' 00  02 000C 00000002 'efghi'  02 0006 'jk' 00");
  peer.send("FFFE 'sp' ").send("'lit' 00 'xy' 00").send("00000007 01").hang_up();
  ZRNFB* link = connect();
  ASSERT_EQ(zrnprntf(api, link, "n2s", 1, "abcd"), 0);
  ASSERT_EQ(zrnprntf(api, link, "4s", 2, "efghijk"), 0);
  std::int32_t negative = 0;
  std::int32_t number = 0;
  std::uint8_t last = 0;
  std::string text;
  ASSERT_EQ(zrnscanf(api, link, "isB4", negative, text, SkippedBytes{2}, number), 0);
  EXPECT_EQ(std::tuple(negative, text, number), std::tuple(-2, "split", 7));
  EXPECT_EQ(zrnprntf(api, link, "2", 0), -1);
  EXPECT_EQ(error(), Error::missing_item) << "a byte of the reply is unread";
  EXPECT_EQ(zrnscanf(api, link, "2", number), -1) << "the wrong width";
  EXPECT_EQ(zrnscanf(api, link, "1", last), 0);
  // The hang-up arrives in its own time, so the peek is repeated until it shows.
  EXPECT_TRUE(test::eventually([&] { return zrnpeek(api, link) != 0; }));
  EXPECT_EQ(failure(), "65/22");
}

TEST_F(Remote, AnOldServerGetsASecondLoginAndConnectionsAreShared) {
  ASSERT_EQ(zrunsi(api, "u", "pw"), 0);
  // The first login offers version 56 and is refused; the client then comes back with version 13.
  peer.expect("00F9 0038").take_packet().expect("0004").send("0001 0041 0031 0000").hang_up();
  peer.expect("00F9 000D 0400 D0 00 D5 D2 00 'h' 00").send("0000 0200");
  ZRNFB* link = connect();
  ASSERT_NE(link, nullptr) << failure();
  EXPECT_EQ(std::pair(zrnver(api, link), zrnpacksz(api, link)),
            (std::pair<std::uint16_t, int>(13, 512)));
  // The '!' does not make it another connection; there are two uses now, hence two releases.
  EXPECT_EQ(zrnconn(api, "127.0.0.1", "!" + peer.transport()), link);
  EXPECT_EQ(zrnucon(api, link, Release::close), 0);
  EXPECT_EQ(zrnucon(api, link, Release::close_if_transient), 0);
  EXPECT_EQ(zrnfhloc(api, link)->uses, 0);

  const std::pair<const char*, const char*> refused[] = {
      {"udp", "65/11"}, {"tcp:tcp", "65/16"}, {"TCP=999", "65/2"}, {"tcp1", "65/38"}};
  for (const auto& [transport, expected] : refused) {
    EXPECT_EQ(zrnconn(api, "127.0.0.1", transport), nullptr);
    EXPECT_EQ(failure(), expected);
  }
}

TEST_F(Remote, AFullTableGivesUpOnlyAnIdleConnection) {
  std::array<std::intptr_t, api_parameter_count> parameters{};
  parameters.fill(-1);
  parameters[remote_connections_parameter] = 1;
  restart(parameters);
  ScriptedPeer other;
  other.login().start();
  peer.login();
  ZRNFB* first = connect();
  EXPECT_EQ(zrnconn(api, "127.0.0.1", other.transport()), nullptr);
  EXPECT_EQ(failure(), "65/16");
  // With its last use given up but the connection kept, the entry is idle and can make way.
  zrnucon(api, first, Release::keep);
  EXPECT_NE(zrnconn(api, "127.0.0.1", other.transport()), nullptr);
}

TEST_F(Remote, TheLookUpPassesOverDeadNodesAndKeepsANamedNodesDefault) {
  // Port 1 is the dead node and comes first, so a look-up along this path meets it before the
  // peer.
  const test::ScopedVariable path("ZRNPATH", "127.0.0.1/tcp1;" + peer.node_path() + ";");
  peer.login()
      .find_collection("far")
      .expect("0000 'none' 00 0000")
      .send("0001 0009 0000 0001")
      .hang_up();
  peer.login()
      .expect("0000 'new' 00 0001")
      .send("0001 0009 0000 0001 '/h/new.cfg' 00 '/h/' 00 00")
      .start();
  ZRCFGLOC location;
  EXPECT_EQ(zrfgsh(api, "far", location), 0);
  EXPECT_EQ(location.transport, peer.transport());
  EXPECT_EQ(zrfgsh(api, "far@.", location), configuration_not_found);
  EXPECT_EQ(zrfgsh(api, "none", location), -1);
  EXPECT_EQ(failure(), "65/38") << "the dead node might have had it";
  EXPECT_EQ(zrfgsh(api, "new@localhost", location), -1);
  EXPECT_EQ(error(), Error::unknown_collection);
  EXPECT_EQ(location.node + location.path, "localhost/h/new.cfg");
}

struct FakeMaps : NamingService {
  // An absent key leaves `value` as it came, and emptiness alone then reports not found, so
  // `value` has to come in empty.
  std::optional<NetworkError> match(const std::string& map, const std::string& key,
                                    std::string& value) override {
    if (!maps.contains(map)) return NetworkError::no_map;
    for (const auto& entry : maps[map]) value = entry.first == key ? entry.second : value;
    return value.empty() ? std::optional(NetworkError::not_found) : std::nullopt;
  }
  std::optional<NetworkError> all(const std::string& map, Entries& entries) override {
    entries = maps[map];
    return std::nullopt;
  }
  std::map<std::string, Entries> maps;
};

TEST_F(Remote, AnEntryWithoutANodeAsksTheNamingService) {
  auto fake = std::make_unique<FakeMaps>();
  fake->maps["zrcnames"] = {{"known", "/c/known.cfg@beta\n"}, {"bad", "nowhere"}};
  fake->maps["zrnodes" + peer.transport().substr(3)] = {{"127.0.0.1", ""}, {*own_host_name(), ""}};
  api->state.install<NamingService>(std::move(fake));
  peer.login().find_collection("far").start();
  ZRCFGLOC location;
  EXPECT_EQ(zrnfind(api, "known", location, "/tcp"), 0);
  // The line end in the map's entry must not get into the node's name.
  EXPECT_EQ(location.node + location.directory + location.transport, "beta/c/tcp");
  EXPECT_EQ(zrnfind(api, "bad", location, "/tcp"), -1);
  EXPECT_EQ(failure(), "65/12");
  EXPECT_EQ(zrnfind(api, "far", location, "/tcp;/" + peer.transport()), 0);
  EXPECT_EQ(location.node, "127.0.0.1");
}

struct NotedJob : RemoteJob {
  using RemoteJob::RemoteJob;
  void record_message(int code, std::int32_t value, std::string_view text) override {
    messages += std::to_string(code) + ' ' + std::to_string(value) + ' ' + std::string(text) + '|';
  }
  std::string messages;
};

TEST_F(Remote, NoticesReachTheRecordsThatTheyName) {
  NotedJob job(api);
  RemoteQuery query(api);
  ASSERT_EQ(std::pair(job.echo_id(), query.echo_id()), std::pair(1U, 2U));
  RecordDescriptor results;
  ObjectStreamPointer created;
  ASSERT_EQ(zrmfxsio(api, nullptr, RecordIo::create | RecordIo::write, results, created), 0);
  created.reset();
  peer.login().notify("0001 00000001 0009 00000005 'done' 00");
  peer.notify("0001 00000001 000A 00000000 00 0017 0000 0001")
      .notify("0002 00000002 0003 0002 'ab'");
  // First the rest of the rows, 'c' and a closing length of 0, then the status that the call waits
  // for, then a message for record 2.
  peer.send("0001 'c' 0000").send("0000").notify("0001 00000002 0009 00000000 00");
  query.connection = connect();
  query.object = results.object;

  EXPECT_EQ(receive_status(api, query.connection), 0);
  EXPECT_EQ(job.messages, "9 5 done|10 0 |");
  EXPECT_EQ(query.count, 3);
  EXPECT_THAT(read_rest(zrmfsopn(session_store(api), query.object, Open::read).get()),
              testing::StartsWith("abc"));
  // Record 2 is the query, and a message needs a job.
  EXPECT_EQ(zrnscanf(api, query.connection, "A"), -1);
  EXPECT_EQ(error(), Error::bad_handle) << "that id is no job's";
}

TEST_F(Remote, AServersSessionStoreIsDroppedWithOurOwn) {
  ASSERT_NE(ensure_session_store(api), nullptr);
  // With no path the open flags go whole, 4006, and the server answers with the path of the store.
  peer.login()
      .expect("003A 0003 00 4006")
      .send("0000 '/tmp/s' 00")
      .expect("0031")
      .send("0000")
      .hang_up();
  // Reopened by its path with the exclusive and truncate flags cleared, so 4006 becomes 0006.
  peer.login().expect("003A 0003 '/tmp/s' 00 0006").send("0000");
  // Error 0x0A is `not_found`, which counts as closed, so `zrsmclse` still gives 0.
  peer.expect("0027 0003").send("0001 000A 0000 0000");
  ZRNFB* link = connect();
  RemoteStore entry{"127.0.0.1", peer.transport()};
  ASSERT_EQ(zrrsmopn(api, link, entry.path), 0);
  ASSERT_EQ(add_remote_store(api, entry), 0);
  // The mark goes with the connection, so the drop on a new one opens the store by its path first.
  zrnfhloc(api, link)->session_store_known = true;
  EXPECT_EQ(zrnucon(api, link, Release::close), 0);

  bool found = false;
  entry.path.clear();
  EXPECT_EQ(zrrsmget(api, entry, found), 0);
  EXPECT_EQ(std::pair(found, entry.path), std::pair(true, std::string("/tmp/s")));
  EXPECT_EQ(zrsmclse(api), 0);
}

using Tcp = test::EngineTest;

TEST_F(Tcp, ServesAClientThatBringsItsOwnSocket) {
  // Port 0 lets the system choose; `getsockname` reads the choice, and the socket is closed so
  // that `zrnserve` can bind the same port.
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  platform::Descriptor port_finder(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(::bind(port_finder.get(), generic, size), 0);
  ::getsockname(port_finder.get(), generic, &size);
  port_finder.close();

  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  const std::string adopted = "tcp=" + std::to_string(socket);
  // The socket is not connected yet, so adopting it fails, but it stays usable for the second try.
  EXPECT_FALSE(zrnopen(api, "", adopted));
  EXPECT_TRUE(failed_with(api, NetworkError::system_call));
  // `zrnserve` waits for its client, so the connecting runs beside it and is repeated until the
  // port listens.
  auto connected = std::async(std::launch::async, [&] {
    return test::eventually([&] { return ::connect(socket, generic, size) == 0; });
  });
  const auto served = zrnserve(api, "TCP" + std::to_string(ntohs(address.sin_port)));
  ASSERT_TRUE(connected.get() && served);
  const auto client = zrnopen(api, "", adopted);
  ASSERT_TRUE(client);

  std::string text;
  ASSERT_EQ(zrnprntf(api, client.get(), "s", "hello"), 0);
  ASSERT_EQ(zrnscanf(api, served.get(), "s", text), 0);
  EXPECT_EQ(text, "hello");
  const platform::Descriptor late(::socket(AF_INET, SOCK_STREAM, 0));
  EXPECT_NE(::connect(late.get(), generic, size), 0) << "the first read ends the listening";
}

}  // namespace
}  // namespace orvex
