#include "platform/bytes.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ByteWriter, LaysOutFieldsInEitherOrder) {
  Bytes out;
  ByteWriter(out).u32(0x01020304);
  ByteWriter(out, ByteOrder::little).i16(-2);
  ByteWriter(out).padded_text("ab", 3);
  ByteWriter(out).padded_text("cde", 2);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 0xFE, 0xFF, 'a', 'b', 0, 'c', 'd'}));
}

TEST(ByteReader, StaysFailedOnceAFieldIsCutOff) {
  const Bytes input{1, 2, 'a', 0, 'b'};
  ByteReader in(input, ByteOrder::little);
  EXPECT_EQ(in.u16(), 0x0201);
  EXPECT_EQ(in.terminated_text(), "a");
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(in.terminated_text(), "");
  in.seek(0);
  EXPECT_FALSE(in.ok());
}

}  // namespace
}  // namespace platform
