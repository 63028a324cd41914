#include "engine/base/text.h"

#include <pwd.h>

#include <algorithm>
#include <limits>

namespace orvex {
namespace {

// Takes a quoted token's text and its closing quote.
void take_quoted(std::string_view& text, char quote, std::string& token) {
  while (!text.empty() && !take_prefix(text, quote)) {
    if (quote == '"' && text.size() > 1) take_prefix(text, '\\');
    token += text.front();
    text.remove_prefix(1);
  }
}

}  // namespace

std::size_t zrufscnl(std::string_view text, std::string_view separators, std::int32_t& value) {
  const ByteView bytes = bytes_of(text);
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != 0 && bytes[at] <= ' ') ++at;
  const bool negative = at < bytes.size() && bytes[at] == '-';
  if (negative) ++at;
  std::int64_t magnitude = 0;
  for (; at < bytes.size() && (is_digit(bytes[at]) || is_one_of(bytes[at], separators)); ++at) {
    if (!is_digit(bytes[at])) continue;
    magnitude = std::min<std::int64_t>(magnitude * 10 + (bytes[at] - '0'),
                                       std::numeric_limits<std::int32_t>::max());
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return at;
}

std::optional<std::int32_t> take_decimal(std::string_view& text) {
  if (text.empty() || !is_digit(text.front())) return std::nullopt;
  std::int32_t value = 0;
  text.remove_prefix(zrufscnl(text, "", value));
  return value;
}

std::size_t zrugtokn(std::string_view text, std::string& token, std::string_view separators) {
  token.clear();
  const std::size_t start = text.find_first_not_of(separators);
  if (start == std::string_view::npos) return 0;
  std::string_view rest = text.substr(start);
  if (const char first = rest.front(); first == '"' || first == '\'') {
    rest.remove_prefix(1);
    take_quoted(rest, first, token);
    return text.size() - rest.size();
  }
  token = rest.substr(0, rest.find_first_of(separators));
  return start + token.size();
}

int zruscmp(std::string_view a, std::string_view b) {
  const auto [in_a, in_b] = std::ranges::mismatch(a, b);
  return (in_a == a.end() ? 0 : static_cast<std::uint8_t>(*in_a)) -
         (in_b == b.end() ? 0 : static_cast<std::uint8_t>(*in_b));
}

std::size_t zrumcmp(ByteView a, ByteView b) { return a.end() - std::ranges::mismatch(a, b).in1; }

int zrusstr(std::string_view text, std::string_view part) {
  const std::size_t at = text.find(part);
  return text.empty() || at == std::string_view::npos ? -1 : static_cast<int>(at);
}

ByteSpan zrucstr(ByteSpan destination, std::string_view text) {
  if (destination.empty()) return destination;
  const ByteSpan rest = zrucblk(destination, bytes_of(text.substr(0, destination.size() - 1)));
  rest.front() = 0;
  return rest;
}

ByteSpan zrucblk(ByteSpan destination, ByteView block) {
  const std::size_t count = std::min(destination.size(), block.size());
  std::copy_n(block.begin(), count, destination.begin());
  return destination.subspan(count);
}

std::optional<std::string> zrugfoog(uid_t user) {
  const passwd* account = ::getpwuid(user);
  return account ? std::optional<std::string>(account->pw_name) : std::nullopt;
}

}  // namespace orvex
