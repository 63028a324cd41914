#include "viewer/pswire/connection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace pswire {
namespace {

using platform::ByteView;
using platform::load_number;

constexpr std::size_t tag_size = 3;

// Names below this number have tokens of one byte.
constexpr int short_names = 32;
constexpr int first_wide_user_name = short_names + 4 * 256;

bool is_among(std::uint8_t byte, int first, int end) { return byte >= first && byte < end; }
bool is_number(std::uint8_t byte) { return is_among(byte, token::number, token::short_string); }
bool is_string(std::uint8_t byte) {
  return is_among(byte, token::short_string, token::single_real);
}

// The bytes of a number, or of a long string's length.
std::size_t field_width(std::uint8_t byte) { return byte % token::widths_of_number + 1; }

// The size of a token without the characters of a string.
std::size_t head_size(std::uint8_t byte, TagEncoding encoding) {
  if (is_number(byte) || is_among(byte, token::long_string, token::single_real)) {
    return 1 + field_width(byte);
  }
  if (byte == token::single_real) return 1 + sizeof(float);
  if (byte == token::double_real) return 1 + sizeof(double);
  if (byte == token::wide_user_name) return 1 + sizeof(std::uint16_t);
  if (is_among(byte, token::system_name, token::boolean + 1)) return 2;
  return byte == static_cast<std::uint8_t>(encoding) ? tag_size : 1;
}

std::size_t string_length(ByteView token) {
  if (!is_string(token[0])) return 0;
  if (token[0] < token::long_string) return token[0] - token::short_string;
  return load_number(token.subspan(1, field_width(token[0])));
}

std::optional<double> as_real(ByteView token) {
  const auto field = token.subspan(1);
  if (token[0] == token::single_real) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(load_number(field)));
  }
  if (token[0] == token::double_real) return std::bit_cast<double>(load_number(field));
  if (!is_number(token[0])) return std::nullopt;
  const auto unused_bits = 64 - 8 * field.size();
  const auto whole = static_cast<std::int64_t>(load_number(field) << unused_bits) >> unused_bits;
  const int fraction_bytes = (token[0] - token::number) / token::widths_of_number;
  return std::ldexp(static_cast<double>(whole), -8 * fraction_bytes);
}

// The fraction of a number token is shifted out, that of a real is cut off.
std::optional<std::int32_t> as_scaled_integer(ByteView token, int scale) {
  using Limits = std::numeric_limits<std::int32_t>;
  const auto real = as_real(token);
  if (!real) return std::nullopt;
  if (std::isnan(*real)) return Limits::max();
  const double scaled = is_number(token[0]) ? std::floor(*real * scale) : *real * scale;
  return static_cast<std::int32_t>(std::clamp<double>(scaled, Limits::min(), Limits::max()));
}

std::optional<bool> as_boolean(ByteView token) {
  return token[0] == token::boolean ? std::optional(token[1] != 0) : std::nullopt;
}

std::optional<std::int32_t> as_integer(ByteView token) {
  if (const auto truth = as_boolean(token)) return *truth ? 1 : 0;
  return as_scaled_integer(token, 1);
}

std::optional<std::string> as_string(ByteView token) {
  if (!is_string(token[0])) return std::nullopt;
  return std::string(platform::text_of(token.last(string_length(token))));
}

std::optional<int> as_system_name(ByteView token, TagEncoding encoding) {
  if (token[0] == token::system_name) return token[1] + short_names;
  if (encoding == TagEncoding::alternative &&
      is_among(token[0], token::short_system_name, token::short_user_name)) {
    return token[0] % short_names;
  }
  return std::nullopt;
}

std::optional<int> as_user_name(ByteView token) {
  if (is_among(token[0], token::user_name, token::wide_user_name)) {
    return 256 * (token[0] % 4) + token[1] + short_names;
  }
  if (token[0] == token::wide_user_name) return 256 * token[1] + token[2] + first_wide_user_name;
  if (is_among(token[0], token::short_user_name, token::null)) return token[0] % short_names;
  return std::nullopt;
}

}  // namespace

std::optional<Tag> Connection::ps_currenttag() {
  put_back_retained();
  stream_.psio_flush(Wait::yes);
  if (!have(1, Wait::yes) || stream_.unread()[0] != static_cast<std::uint8_t>(encoding_)) {
    return std::nullopt;
  }
  return as_tag(token_at(0, Wait::yes));
}

bool Connection::ps_lookingat(Tag tag) { return ps_currenttag() == tag && ps_skip(); }

bool Connection::ps_checkfor(Tag tag) {
  const auto offset = find_tag(tag, Wait::yes);
  if (!offset) return false;
  platform::ByteWriter(retained_).bytes(stream_.unread().first(*offset));
  stream_.consume(*offset + tag_size);
  return true;
}

bool Connection::ps_peekfor(std::optional<Tag> tag) {
  put_back_retained();
  return tag ? find_tag(*tag, Wait::no).has_value() : have(1, Wait::no);
}

bool Connection::ps_skip() {
  put_back_retained();
  const auto size = token_at(0, Wait::yes).size();
  stream_.consume(size);
  return size > 0;
}

template <typename Value, typename Decoder>
bool Connection::scan_with(Value& value, Decoder decode) {
  const auto token = token_at(0, Wait::yes);
  if (token.empty()) return false;
  const auto decoded = decode(token);
  if (!decoded) return false;
  value = *decoded;
  stream_.consume(token.size());
  return true;
}

bool Connection::scan(std::int32_t& value) { return scan_with(value, as_integer); }
bool Connection::scan(float& value) { return scan_with(value, as_real); }
bool Connection::scan(double& value) { return scan_with(value, as_real); }
bool Connection::scan(bool& value) { return scan_with(value, as_boolean); }
bool Connection::scan(std::string& value) { return scan_with(value, as_string); }
bool Connection::scan(UserName& value) { return scan_with(value.index, as_user_name); }

bool Connection::scan(Fixed& value) {
  return scan_with(value.bits, [](ByteView token) { return as_scaled_integer(token, Fixed::one); });
}

bool Connection::scan(SystemName& value) {
  return scan_with(value.index, [&](ByteView token) { return as_system_name(token, encoding_); });
}

bool Connection::scan(Tag& value) {
  return scan_with(value, [&](ByteView token) { return as_tag(token); });
}

bool Connection::scan(Null& value) {
  return scan_with(value, [](ByteView token) {
    return token[0] == token::null ? std::optional(Null{}) : std::nullopt;
  });
}

bool Connection::scan(ClippedString& value) {
  if (!scan(value.text)) return false;
  value.text.resize(std::min(value.text.size(), value.limit));
  return true;
}

bool Connection::scan(char& value) {
  if (!have(1, Wait::yes)) return false;
  value = static_cast<char>(stream_.unread()[0]);
  stream_.consume(1);
  return true;
}

bool Connection::have(std::size_t count, Wait wait) {
  while (stream_.unread().size() < count) {
    if (!stream_.psio_filbuf(wait)) return false;
  }
  return true;
}

// Empty when the token does not arrive whole.
ByteView Connection::token_at(std::size_t offset, Wait wait) {
  if (!have(offset + 1, wait)) return {};
  auto size = head_size(stream_.unread()[offset], encoding_);
  if (!have(offset + size, wait)) return {};
  size += string_length(stream_.unread().subspan(offset));
  if (!have(offset + size, wait)) return {};
  return stream_.unread().subspan(offset, size);
}

std::optional<Tag> Connection::as_tag(ByteView token) const {
  if (token.empty() || token[0] != static_cast<std::uint8_t>(encoding_)) return std::nullopt;
  return static_cast<Tag>(load_number(token.subspan(1)));
}

std::optional<std::size_t> Connection::find_tag(Tag tag, Wait wait) {
  put_back_retained();
  stream_.psio_flush(wait);
  for (std::size_t offset = 0;;) {
    const auto token = token_at(offset, wait);
    if (token.empty()) return std::nullopt;
    if (as_tag(token) == tag) return offset;
    offset += token.size();
  }
}

void Connection::put_back_retained() {
  stream_.put_back(retained_);
  retained_.clear();
}

}  // namespace pswire
