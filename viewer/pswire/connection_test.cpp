#include "viewer/pswire/connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "tests/support/scratch.h"
#include "viewer/pswire/open_server.h"
#include "viewer/pswire/test_scripts.h"

namespace pswire {
namespace {

using namespace std::literals;
using scripts::admitting;
using scripts::server_string;
using scripts::tag;
using State = psio_stream::State;

// A connection to a server that has said this much and reads nothing.
struct Wire {
  explicit Wire(std::string_view input, std::chrono::seconds limit = 30s) {
    std::array<int, 2> ends{};
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data());
    server = platform::Descriptor(ends[1]);
    platform::write_fully(server.get(), input);
    client.emplace(psio_stream(platform::Descriptor(ends[0]), limit));
  }
  Connection* operator->() { return &*client; }

  platform::Descriptor server;
  std::optional<Connection> client;
};

TEST(WireReplies, ATagIsOnlyOneInItsOwnEncoding) {
  Wire wire("\xF1\x00\x04\x81\x12\x34"sv);
  EXPECT_EQ(wire->ps_currenttag(), std::nullopt);
  wire->use_encoding(TagEncoding::alternative);
  EXPECT_EQ(wire->ps_currenttag(), Tag{4});
  EXPECT_FALSE(wire->ps_lookingat(Tag{3}));
  EXPECT_TRUE(wire->ps_lookingat(Tag{4}));
  std::int32_t number = 0;
  EXPECT_TRUE(wire->pscanf(number));
  EXPECT_EQ(number, 4660);
}

TEST(WireReplies, RepliesThatComeFirstAreSetAsideAndReadLater) {
  // The text looks like the tag that is waited for.
  Wire wire(tag(1) + "\x93" + tag(3) + tag(3) + "\x80\x04" + tag(0));
  EXPECT_TRUE(wire->ps_peekfor(Tag{3}));
  EXPECT_FALSE(wire->ps_peekfor(Tag{2}));
  std::int32_t factor = 0;
  ASSERT_TRUE(wire->ps_checkfor(Tag{3}) && wire->pscanf(factor));
  EXPECT_EQ(factor, 4);
  EXPECT_TRUE(wire->ps_lookingat(Tag{1}) && wire->ps_skip() && wire->ps_lookingat(Tag{0}));
  EXPECT_FALSE(wire->ps_peekfor());
}

TEST(WireReplies, DecodesEveryKindOfValue) {
  Wire wire(
      "\x85\xFE\x80"
      "\xA4\xBF\xC0\x00\x00"
      "\xA4\x7F\xC0\x00\x00"
      "\xAC\x07"
      "\x85\x01\x80"
      "\xA5\x3F\xF8\0\0\0\0\0\0"
      "\xA0\x05hello"
      "\x94long"
      "\xA6\x02"
      "\xA9\x01"
      "\xAB\x01\x02"
      "\xD3"
      "\xF0"
      "x"
      "\x80\x01"sv);
  std::array<std::int32_t, 4> whole{};
  Fixed fixed;
  double real = 0;
  std::string text;
  ClippedString clipped{.limit = 2};
  SystemName system;
  std::array<UserName, 3> user;
  Null null;
  char letter = 0;
  ASSERT_TRUE(wire->pscanf(whole[0], whole[1], whole[2], whole[3], fixed, real, text, clipped,
                           system, user[0], user[1], user[2], null, letter));
  EXPECT_EQ(whole, (std::array{-2, -1, INT32_MAX, 1}));
  EXPECT_EQ(fixed.bits, 0x18000);
  EXPECT_EQ(real, 1.5);
  EXPECT_EQ(text + clipped.text + letter, "hellolox");
  EXPECT_EQ((std::array{system.index, user[0].index, user[1].index, user[2].index}),
            (std::array{34, 289, 1314, 19}));
  EXPECT_FALSE(wire->pscanf(text));
  EXPECT_TRUE(wire->pscanf(whole[0])) << "a token that does not fit stays";
}

TEST(WireReplies, ACutOffOrMissingReplyFails) {
  std::string text;
  Wire cut_off("\xA3\xFF\xFF\xFF\xFFonly this"sv);
  cut_off.server.close();
  EXPECT_FALSE(cut_off->pscanf(text));
  EXPECT_EQ(cut_off->stream().state(), State::ended);

  Wire silent("", 1s);
  EXPECT_EQ(silent->ps_currenttag(), std::nullopt);
  EXPECT_EQ(silent->stream().state(), State::timed_out);
}

TEST(WireStream, AWriterNeverWaitsAndIsRefusedOnlyAtTheLimit) {
  Wire wire("");
  wire->stream().put(platform::Bytes(psio_stream::buffer_limit));
  EXPECT_EQ(wire->stream().state(), State::open);
  wire->stream().put(platform::Bytes(psio_stream::buffer_limit));
  EXPECT_EQ(wire->stream().state(), State::failed);
}

// An X authority file with one entry, for the display that this server stands beside.
std::string authority_for(const test::ScriptedServer& server, const std::string& name) {
  platform::Bytes file{0, 0};
  platform::ByteWriter out(file);
  for (const auto& field : {"\x7F\0\0\x01"s, std::to_string(server.port() - 2000), name, "k\0y"s}) {
    out.u16(field.size());
    out.text(field);
  }
  return std::string(platform::text_of(file));
}

class WireServer : public testing::Test {
 protected:
  test::ScratchDirectory scratch;
  test::ScopedVariable authority{"XAUTHORITY", scratch.path("authority")};
};

TEST_F(WireServer, PresentsTheDisplaysAuthorityEntryOrNone) {
  const test::ScriptedServer server({admitting(), admitting(), admitting()});
  EXPECT_TRUE(ps_open_server(server_string(server), 30s));
  EXPECT_TRUE(server.heard(0).starts_with("\x90 \x90 checkauthorization"));

  scratch.write("authority", authority_for(server, "COOKIE"));
  EXPECT_TRUE(ps_open_server("bad." + std::to_string(server.port()) + ";localhost\n", 30s));
  EXPECT_TRUE(
      server.heard(1).starts_with("\x96"
                                  "COOKIE \x93k\0y "sv));

  scratch.write("authority", authority_for(server, "VANTLE-DES-1"));
  EXPECT_FALSE(ps_open_server(server_string(server), 30s)) << "there is no key server here";
}

TEST_F(WireServer, FindsOutTheTagEncodingAndConsumesTheProbe) {
  for (const auto encoding : {TagEncoding::standard, TagEncoding::alternative}) {
    const test::ScriptedServer server({admitting({{"", tag(4, encoding)}}, encoding)});
    auto connection = ps_open_server(server_string(server), 30s);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->ps_currenttag(), Tag{4});
  }
}

TEST_F(WireServer, ARefusalOrAWrongAnswerFailsTheConnection) {
  const std::vector<test::Script> scripts{
      {{"checkauthorization", "\xAC\x00"s}},
      {{"checkauthorization", "yes"}},
      {{"checkauthorization", "", true}},
      {{"checkauthorization", "\xAC\x01"}, {"tagprint", tag(1)}},
  };
  const test::ScriptedServer server(scripts);
  for (std::size_t i = 0; i <= scripts.size(); ++i) {
    EXPECT_FALSE(ps_open_server(server_string(server), 30s)) << i;
  }
}

TEST_F(WireServer, StandsAtPort2000PlusTheDisplayNumber) {
  EXPECT_EQ(server_for_display("127.0.0.2:1.0"), "2130706434.2001;127.0.0.2\n");
  EXPECT_EQ(server_for_display("unix:3"), server_for_display(":3"));
  EXPECT_EQ(server_for_display("no display"), std::nullopt);
}

}  // namespace
}  // namespace pswire
