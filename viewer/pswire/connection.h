// A connection to the window server, and the reading of its replies: each is a tag that says what
// it is, followed by its value. A call that fails consumes nothing; `stream().state()` tells a lost
// connection from an unexpected token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/pswire/stream.h"
#include "viewer/pswire/tokens.h"

namespace pswire {

enum class Tag : std::uint16_t {};

/// The further kinds of value that `pscanf` reads.
struct SystemName {
  int index = 0;
};
struct UserName {
  int index = 0;
};
struct Null {};
struct ClippedString {
  std::size_t limit = 0;  ///< The rest of a longer string is skipped.
  std::string text;
};

class Connection {
 public:
  explicit Connection(psio_stream stream) : stream_(std::move(stream)) {}

  psio_stream& stream() { return stream_; }
  void use_encoding(TagEncoding encoding) { encoding_ = encoding; }

  /// The tag at the head of the input, which stays there.
  std::optional<Tag> ps_currenttag();

  /// Consumes the head of the input if it is this tag.
  bool ps_lookingat(Tag tag);

  /// Waits for this tag and consumes it. `pscanf` then reads its value; what came before it is set
  /// aside until the next call of another kind.
  bool ps_checkfor(Tag tag);

  /// Whether this tag, or with none given any input, has arrived. Neither waits nor consumes.
  bool ps_peekfor(std::optional<Tag> tag = std::nullopt);

  /// Consumes one token.
  bool ps_skip();

  /// Reads a token into each value in turn, and stops at the first that does not fit. A `char`
  /// takes the next byte, whatever it is.
  template <typename... Values>
  bool pscanf(Values&... values) {
    return (scan(values) && ...);
  }

 private:
  bool scan(std::int32_t& value);
  bool scan(Fixed& value);
  bool scan(float& value);
  bool scan(double& value);
  bool scan(bool& value);
  bool scan(char& value);
  bool scan(std::string& value);
  bool scan(ClippedString& value);
  bool scan(SystemName& value);
  bool scan(UserName& value);
  bool scan(Null& value);
  bool scan(Tag& value);
  template <typename Value, typename Decoder>
  bool scan_with(Value& value, Decoder decode);

  bool have(std::size_t count, Wait wait);
  platform::ByteView token_at(std::size_t offset, Wait wait);
  std::optional<Tag> as_tag(platform::ByteView token) const;
  std::optional<std::size_t> find_tag(Tag tag, Wait wait);
  void put_back_retained();

  psio_stream stream_;
  TagEncoding encoding_ = TagEncoding::standard;
  platform::Bytes retained_;
};

}  // namespace pswire
