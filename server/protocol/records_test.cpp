#include "server/protocol/records.h"

#include <gmock/gmock.h>

#include "server/protocol/base64.h"
#include "tests/support/server/wire.h"

namespace okv {
namespace {

using platform::Bytes;
using test::wire;

Bytes encoded(Payload payload) {
  Bytes bytes(4096);
  XDR xdr;
  xdrmem_create(&xdr, reinterpret_cast<char*>(bytes.data()), bytes.size(), XDR_ENCODE);
  EXPECT_TRUE(payload.routine(&xdr, payload.value));
  bytes.resize(xdr_getpos(&xdr));
  return bytes;
}

template <typename Record>
std::optional<Record> decoded(Bytes bytes) {
  Record record;
  const Payload payload(record);
  XDR xdr;
  xdrmem_create(&xdr, reinterpret_cast<char*>(bytes.data()), bytes.size(), XDR_DECODE);
  if (!payload.routine(&xdr, payload.value)) return std::nullopt;
  return record;
}

template <typename Record>
void expect_wire_form(const Record& record, const Bytes& bytes) {
  EXPECT_EQ(encoded(record), bytes);
  const auto back = decoded<Record>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(encoded(*back), bytes);
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(decoded<Record>({bytes.begin(), bytes.begin() + size})) << "cut at " << size;
  }
}

TEST(Records, HaveTheirWireForm) {
  expect_wire_form(okv_start{"ann", "cHc=", 0x40000001, 12, 1},
                   wire({"ann", 0x40000001, "cHc=", 12, 1}));
  expect_wire_form(okv_search{7, 21, {"a", "bc"}, "query"}, wire({7, 21, 2, "a", "bc", "query"}));
  expect_wire_form(okv_results{15, {"one\n", "two\n"}}, wire({2, 15, "one\n", "two\n"}));
  expect_wire_form(okv_get_doc{7, "bugs", "1"}, wire({7, "bugs", "1"}));
  expect_wire_form(okv_doc_return{DocumentStatus::empty, 1, 2, 3}, wire({-9, 1, 2, 3}));
  expect_wire_form(okv_doc_hunk{0, 4, {1, 0, 3, 4, 5}}, wire({0, 5, 4, 0x01000304, 0x05000000}));
  expect_wire_form(okv_dataset{1, {{"A", {{"x", "c1", "l", 9}}}}},
                   wire({1, 1, 1, "A", "x", "c1", "l", 9}));
  expect_wire_form(okv_literals{{"c++", ""}}, wire({2, "c++", ""}));
  expect_wire_form(okv_comments{6, "hello"}, wire({6, "hello"}));
}

TEST(Records, TextsMayReachTheirLimitAndNoFurther) {
  for (const std::size_t over : {0, 1}) {
    const auto text = [over](std::size_t limit) { return std::string(limit + over, 'x'); };
    const bool fits = over == 0;
    EXPECT_EQ(decoded<okv_start>(wire({text(11), 0, "", 0, 0})).has_value(), fits);
    EXPECT_EQ(decoded<okv_start>(wire({"", 0, text(63), 0, 0})).has_value(), fits);
    EXPECT_EQ(decoded<okv_search>(wire({0, 0, 1, text(255), ""})).has_value(), fits);
    EXPECT_EQ(decoded<okv_search>(wire({0, 0, 0, text(1 << 20)})).has_value(), fits);
    EXPECT_EQ(decoded<okv_get_doc>(wire({0, text(63), ""})).has_value(), fits);
    EXPECT_EQ(decoded<okv_get_doc>(wire({0, "", text(1023)})).has_value(), fits);
    EXPECT_EQ(decoded<okv_comments>(wire({5, text(5)})).has_value(), fits);
  }
}

TEST(Records, CountsBeyondTheirLimitOrBelowZeroAreRefused) {
  // Zeros read as any number of empty items, so only the count can be at fault.
  const auto padded = [](Bytes bytes) {
    bytes.resize(bytes.size() + 200000);
    return bytes;
  };
  EXPECT_TRUE(decoded<okv_search>(padded(wire({0, 0, 144}))));
  for (const int count : {145, -1}) {
    EXPECT_FALSE(decoded<okv_search>(padded(wire({0, 0, count}))));
    EXPECT_FALSE(decoded<okv_literals>(padded(wire({count}))));
  }
  EXPECT_FALSE(decoded<okv_dataset>(padded(wire({1, 9}))));
  EXPECT_FALSE(decoded<okv_dataset>(padded(wire({1, 1, 1025}))));
  EXPECT_FALSE(decoded<okv_doc_hunk>(padded(wire({0, 102401}))));
  EXPECT_FALSE(decoded<okv_doc_hunk>(padded(wire({0, -1}))));
  EXPECT_FALSE(decoded<okv_doc_return>(wire({0, 5, -1, 1})));
  EXPECT_FALSE(decoded<okv_results>(padded(wire({-1}))));
  EXPECT_FALSE(decoded<okv_results>(padded(wire({0x7FFFFFFF}))));
  EXPECT_FALSE(decoded<okv_comments>(padded(wire({-1}))));
}

TEST(Records, ATextEndsAtAZeroByte) {
  EXPECT_EQ(decoded<okv_get_doc>(wire({0, "c", std::string("a\0b", 3)}))->name, "a");
  EXPECT_EQ(encoded(okv_comments{4, std::string("a\0b", 3)}), wire({4, "a"}));
}

TEST(Base64, MatchesTheStandard) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xFE", "+//+"}};
  for (const auto& [text, base64] : cases) {
    EXPECT_EQ(uuencode(text), base64);
    EXPECT_EQ(uudecode(base64), text);
  }
  EXPECT_EQ(uudecode(" \tZm8\x80Zm8"), "fo");
  EXPECT_EQ(uudecode(uuencode(std::string(300, 'x'))), std::string(256, 'x'));
}

}  // namespace
}  // namespace okv
