#include "viewer/pswire/formatter.h"

#include <gtest/gtest.h>

namespace pswire {
namespace {

using namespace std::string_view_literals;
using platform::Bytes;

TEST(WireFormatter, EncodesEachValueAsItsShortestToken) {
  const struct {
    const char* conversion;
    Argument value;
    Bytes token;
  } cases[] = {
      {"%d", 127, {0x80, 0x7F}},
      {"%d", 128, {0x81, 0x00, 0x80}},
      {"%d", -128, {0x80, 0x80}},
      {"%d", -129, {0x81, 0xFF, 0x7F}},
      {"%d", 100000, {0x82, 0x01, 0x86, 0xA0}},
      {"%d", INT32_MIN, {0x83, 0x80, 0, 0, 0}},
      {"%e", Fixed{65536}, {0x80, 0x01}},
      {"%e", Fixed{32768}, {0x85, 0x00, 0x80}},
      {"%e", Fixed{-131072}, {0x80, 0xFE}},
      {"%e", Fixed{1}, {0x88, 0x01}},
      {"%f", 85.0 / 72, {0x8A, 0x01, 0x2E, 0x38}},
      {"%f", -85.0 / 72, {0x8A, 0xFE, 0xD1, 0xC8}},
      {"%f", 0.0, {0xA4, 0, 0, 0, 0}},
      {"%f", 40000.0, {0xA4, 0x47, 0x1C, 0x40, 0x00}},
      {"%F", 1.0, {0xA5, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"%b", true, {0xAC, 0x01}},
      {"%s", ""sv, {0x90}},
      {"%2s", "abc"sv, {0x92, 'a', 'b'}},
      {"a%%%q\xB5%d", 1, {'a', '%', 0xB5, 0x80, 0x01}},
  };
  for (const auto& [conversion, value, token] : cases) {
    EXPECT_EQ(format(conversion, {value}), token) << conversion;
  }
  EXPECT_EQ(format("%*s", {3, "a\0bc"sv}), (Bytes{0x93, 'a', 0, 'b'}));
}

TEST(WireFormatter, LongStringsCarryTheirLength) {
  const struct {
    std::size_t length;
    Bytes head;
    std::size_t sent;
  } cases[] = {{15, {0x9F}, 15},
               {16, {0xA0, 16}, 16},
               {300, {0xA1, 0x01, 0x2C}, 300},
               {70000, {0xA1, 0xFF, 0xFF}, 65535}};
  for (auto [length, token, sent] : cases) {
    token.resize(token.size() + sent, 'x');
    EXPECT_EQ(format("%s", {std::string(length, 'x')}), token) << length;
  }
}

}  // namespace
}  // namespace pswire
