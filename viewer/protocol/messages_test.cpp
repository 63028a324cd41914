#include "viewer/protocol/messages.h"

#include <gtest/gtest.h>

namespace viewer {
namespace {

TEST(ViewerMessages, JoinsSixFieldsWithEscapes) {
  const doc_change_msg message{"/tmp/d1", "Notes", "Report 12", "postscript", 1, -1};
  const std::string record = "/tmp/d1\033Notes\033Report 12\033postscript\0331\033-1";
  EXPECT_EQ(message.encode(), record);
  EXPECT_EQ(doc_change_msg::decode(record), message);
  EXPECT_EQ(doc_change_msg::shutdown().encode(), "<<shutdown>>\033x\033x\033x\0331\0331");
}

TEST(ViewerMessages, AnOverlongOrHostileTitleLeavesTheLastFieldsWhole) {
  const auto title = "a\033b" + std::string(2000, 't');
  const auto record = doc_change_msg{"/p", std::string(50, 'c'), title, "picture", 1, 1}.encode();
  EXPECT_EQ(record.size(), 1023u);
  const auto message = doc_change_msg::decode(record);
  EXPECT_EQ(message.collection, std::string(39, 'c'));
  EXPECT_TRUE(message.title.starts_with("a bttt"));
  EXPECT_EQ(message.type, "picture");
  EXPECT_EQ(message.has_previous, 1);
}

TEST(ViewerMessages, ReadsShortAndOverlongRecords) {
  EXPECT_EQ(doc_change_msg::decode("/p\033c"), (doc_change_msg{"/p", "c"}));
  EXPECT_EQ(doc_change_msg::decode(std::string(3000, 'p')).path.size(), 255u);
  EXPECT_TRUE(doc_change_msg::decode("\033c\033t").is_shutdown());
}

TEST(ViewerMessages, TwoSentBackToBackStayTwo) {
  auto pipe = make_message_pipe();
  ASSERT_TRUE(pipe);
  send_message(pipe->write_end.get(), viewer_request_msg::next_document);
  send_message(pipe->write_end.get(), viewer_request_msg::previous_document);
  pipe->write_end.close();
  EXPECT_EQ(receive_message(pipe->read_end.get()), "NEXT DOC");
  EXPECT_EQ(receive_message(pipe->read_end.get()), "PREVIOUS DOC");
  EXPECT_EQ(receive_message(pipe->read_end.get()), std::nullopt);
}

}  // namespace
}  // namespace viewer
