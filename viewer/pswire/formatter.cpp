#include "viewer/pswire/formatter.h"

#include <libintl.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace pswire {
namespace {

using platform::ByteWriter;

constexpr std::size_t longest_string = 0xFFFF;

// The reals that lose little as fixed-point numbers.
constexpr double smallest_fixed = 1.0 / 32;
constexpr double fixed_limit = 32768;

void put_number(ByteWriter& out, std::int32_t value, int fraction_bytes) {
  const auto magnitude = static_cast<std::uint32_t>(value < 0 ? ~value : value);
  const int width = std::bit_width(magnitude) / 8 + 1;
  out.u8(token::number + token::widths_of_number * fraction_bytes + width - 1);
  out.number(static_cast<std::uint32_t>(value), width);
}

void psio_putfract(ByteWriter& out, Fixed number) {
  int fraction_bytes = 2;
  for (; fraction_bytes > 0 && number.bits % 256 == 0; --fraction_bytes) number.bits /= 256;
  put_number(out, number.bits, fraction_bytes);
}

void put_real(ByteWriter& out, double value) {
  if (std::abs(value) >= smallest_fixed && std::abs(value) < fixed_limit) {
    return psio_putfract(out, {static_cast<std::int32_t>(value * Fixed::one)});
  }
  out.u8(token::single_real);
  out.u32(std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

void put_string(ByteWriter& out, std::string_view text) {
  if (text.size() > longest_string) {
    text = text.substr(0, longest_string);
    std::fprintf(stderr, dgettext(text_domain, "String too long - truncated to %d bytes\n"),
                 static_cast<int>(longest_string));
  }
  if (text.size() < token::short_string_lengths) {
    out.u8(token::short_string + text.size());
  } else {
    const int length_bytes = text.size() <= UINT8_MAX ? 1 : 2;
    out.u8(token::long_string + length_bytes - 1);
    out.number(text.size(), length_bytes);
  }
  out.text(text);
}

class Formatter {
 public:
  Formatter(std::string_view text, std::span<const Argument> arguments, platform::Bytes& result)
      : rest_(text), arguments_(arguments), out_(result) {}

  void run() {
    while (!rest_.empty()) {
      if (const char byte = take_byte(); byte != '%' || rest_.empty()) {
        out_.u8(byte);
      } else {
        const auto length = take_length();
        if (!rest_.empty()) convert(take_byte(), length);
      }
    }
  }

 private:
  char take_byte() {
    const char byte = rest_.front();
    rest_.remove_prefix(1);
    return byte;
  }

  template <typename Value>
  Value take_argument() {
    if (arguments_.empty()) throw std::invalid_argument("too few arguments for a template");
    const auto value = std::get<Value>(arguments_.front());
    arguments_ = arguments_.subspan(1);
    return value;
  }

  std::size_t take_length() {
    if (rest_.starts_with('*')) {
      take_byte();
      return take_argument<std::int32_t>();
    }
    auto length = std::string_view::npos;
    rest_.remove_prefix(std::from_chars(rest_.begin(), rest_.end(), length).ptr - rest_.begin());
    return length;
  }

  void convert(char letter, std::size_t length) {
    switch (letter) {
      case '%':
        return out_.u8('%');
      case 'd':
        return put_number(out_, take_argument<std::int32_t>(), 0);
      case 'e':
        return psio_putfract(out_, take_argument<Fixed>());
      case 'f':
        return put_real(out_, take_argument<double>());
      case 'F':
        out_.u8(token::double_real);
        return out_.number(std::bit_cast<std::uint64_t>(take_argument<double>()), sizeof(double));
      case 'b':
        out_.u8(token::boolean);
        return out_.u8(take_argument<bool>() ? 1 : 0);
      case 's':
        return put_string(out_, take_argument<std::string_view>().substr(0, length));
      default:
        std::fprintf(
            stderr,
            dgettext(text_domain, "Warning: VXR currently does not implement this format: %%%c\n"),
            letter);
    }
  }

  std::string_view rest_;
  std::span<const Argument> arguments_;
  ByteWriter out_;
};

}  // namespace

platform::Bytes format(std::string_view text, std::initializer_list<Argument> arguments) {
  platform::Bytes result;
  Formatter(text, arguments, result).run();
  return result;
}

void pprintf(psio_stream& stream, std::string_view text,
             std::initializer_list<Argument> arguments) {
  stream.put(format(text, arguments));
}

}  // namespace pswire
