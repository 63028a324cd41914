#include "engine/base/format.h"

#include <cstdlib>
#include <limits>

#include "engine/base/text.h"

namespace orvex {
namespace {

constexpr Site print_site{636};
constexpr Site buffer_site{1566};

constexpr std::size_t longest_printed = 255;
constexpr std::string_view missing = "(NULL)";

std::string hexadecimal(std::int32_t value) {
  std::string digits;
  auto rest = static_cast<std::uint32_t>(value);
  do {
    digits.insert(0, hex_byte(static_cast<std::uint8_t>(rest)));
    rest >>= 8;
  } while (rest != 0);
  return digits;
}

std::string decimal(std::int32_t value) {
  return value == std::numeric_limits<std::int32_t>::min() ? "-OVERFLOW" : std::to_string(value);
}

std::string printable(std::string_view text) {
  std::string result;
  for (const std::uint8_t byte : bytes_of(text)) {
    result += byte >= ' ' && byte <= '~' ? std::string(1, byte) : "\\Fx" + hex_byte(byte);
  }
  return result;
}

class Formatter {
 public:
  Formatter(const ZRERR* state, std::string_view format, FormatArguments arguments)
      : state_(state ? *state : ZRERR{}), rest_(format), arguments_(arguments) {}

  std::string run() {
    std::string out;
    while (!rest_.empty()) {
      const char c = take();
      if (c != '%' || take_prefix(rest_, '%')) {
        out += c;
        continue;
      }
      while (!rest_.empty() && !is_letter(rest_.front())) take();
      if (!rest_.empty()) out += convert(take());
    }
    return out;
  }

 private:
  char take() {
    const char c = rest_.front();
    rest_.remove_prefix(1);
    return c;
  }

  template <typename Value>
  const Value* next_argument() {
    return used_ < arguments_.size() ? std::get_if<Value>(&arguments_[used_++].value) : nullptr;
  }

  std::string convert(char letter) {
    if (letter == 'F') return convert_state(rest_.empty() ? ' ' : take());
    if (letter == 'w') {
      const Site* who = next_argument<Site>();
      return who ? zrgwho(*who) : std::string(missing);
    }
    if (letter == 's' || letter == 'S') {
      const auto* text = next_argument<std::string_view>();
      return text && letter == 'S' ? printable(*text) : std::string(text ? *text : missing);
    }
    return convert_number(letter);
  }

  std::string convert_number(char letter) {
    if (letter == 'l') take_prefix(rest_, 'd');
    const bool in_hex = letter == 'x' || take_prefix(rest_, 'x');
    const auto* given = next_argument<std::int32_t>();
    if (!given || (letter == 'P' && *given == 0)) return std::string(missing);
    std::int32_t value = *given;
    if (letter == 'h') value = static_cast<std::uint16_t>(value);
    if (letter == 'c') value = static_cast<std::uint8_t>(value);
    return in_hex ? hexadecimal(value) : decimal(value);
  }

  std::string convert_state(char letter) {
    if (letter == 'w') return zrgwho(state_.who);
    if (!is_one_of(letter, "ens")) return "%F??";
    const std::int32_t value = letter == 'e'   ? system_error_
                               : letter == 'n' ? number_of(state_.zrerrno)
                                               : state_.sub_error;
    return take_prefix(rest_, 'x') ? hexadecimal(value) : decimal(value);
  }

  int system_error_ = errno;
  ZRERR state_;
  std::string_view rest_;
  FormatArguments arguments_;
  std::size_t used_ = 0;
};

}  // namespace

std::string format_with(const ZRERR* state, std::string_view format, FormatArguments arguments) {
  return Formatter(state, format, arguments).run();
}

int zrvsprnt(ZRAPIH* api, std::string& out, std::size_t size, std::string_view format,
             FormatArguments arguments) {
  if (!api) return no_context;
  if (size == 0) return refuse_argument(api, 2, buffer_site);
  out = format_with(api, format, arguments).substr(0, size - 1);
  return 0;
}

int print_with(ZRAPIH* api, std::FILE* stream, std::string_view format, FormatArguments arguments) {
  if (!stream) return api ? fail(api, Error::bad_argument, print_site) : -1;
  const int system_error = errno;
  zruputs(format_with(api, format, arguments).substr(0, longest_printed), stream);
  errno = system_error;
  return 0;
}

int zruputs(std::string_view text, std::FILE* stream) {
  return text.empty() ? 0 : static_cast<int>(std::fwrite(text.data(), 1, text.size(), stream));
}

std::string zrgwho(Site who) {
  return who.name ? who.name : "[" + std::to_string(who.number) + "]";
}

std::string zrfmtl(std::int32_t value, Padding padding, std::size_t width) {
  std::string digits = std::to_string(std::abs(std::int64_t{value}));
  if (width != 0 && digits.size() > width) digits.erase(0, digits.size() - width);
  const std::string sign = value < 0 ? "-" : "";
  const std::size_t gap = width - std::min(width, sign.size() + digits.size());
  switch (padding) {
    case Padding::blanks_after:
      return sign + digits + std::string(gap, ' ');
    case Padding::blanks_before:
      return std::string(gap, ' ') + sign + digits;
    case Padding::zeros:
      return sign + std::string(gap, '0') + digits;
    case Padding::none:
      break;
  }
  return sign + digits;
}

std::string hex_byte(std::uint8_t byte) {
  constexpr std::string_view digits = "0123456789abcdef";
  return {digits[byte >> 4], digits[byte & 0x0F]};
}

}  // namespace orvex
