// The filters "dcc" and "dcd". Compressed text is CF CF 00 00, then any number of
//
//   0 to 252   the one or two bytes that the table gives for that code
//   254 n      n blanks
//   255 b      the byte b
#include <array>
#include <optional>

#include "engine/index/filters/filters.h"
#include "engine/index/filters/layers.h"

namespace orvex {
namespace {

constexpr Site open_site{531};

constexpr std::string_view header{"\xCF\xCF\0\0", 4};
constexpr std::size_t magic_size = 2;
constexpr int blanks_code = 254;
constexpr int literal_code = 255;
constexpr int longest_blank_run = 255;
constexpr int position_words = 2;

// Stored files depend on every entry and on the order, which is descending.
// clang-format off
constexpr char code_table[][3] = {
    "\233", "ys", "y ", "y", "x", "wi", "wa", "w", "vi", "ve", "v", "ut",  // 0
    "us", "ur", "un", "ul", "uc", "u", "ts", "tr", "to", "ti", "th", "te",  // 12
    "ta", "t ", "t", "sy", "st", "ss", "so", "si", "se", "s.", "s,", "s ",  // 24
    "s", "rt", "rs", "ro", "rk", "ri", "re", "ra", "r ", "r", "q", "pu",  // 36
    "pr", "po", "pl", "pe", "pa", "p", "ow", "ou", "ot", "or", "op", "on",  // 48
    "om", "ol", "of", "od", "oc", "o ", "o", "nt", "ns", "no", "ni", "ng",  // 60
    "ne", "nd", "nc", "na", "n ", "n", "ms", "mp", "mi", "me", "ma", "m ",  // 72
    "m", "ly", "lo", "ll", "li", "le", "la", "l ", "l", "ke", "k", "j",  // 84
    "iv", "it", "is", "ir", "io", "in", "il", "ig", "ie", "id", "ic", "ia",  // 96
    "i", "ho", "hi", "he", "ha", "h ", "h", "ge", "g ", "g", "fo", "fi",  // 108
    "f ", "f", "ex", "ev", "et", "es", "er", "en", "em", "el", "ee", "ed",  // 120
    "ec", "ea", "e ", "e", "du", "di", "de", "d ", "d", "ct", "co", "ci",  // 132
    "ch", "ce", "ca", "c", "be", "b", "at", "as", "ar", "ap", "an", "al",  // 144
    "ag", "ad", "ac", "ab", "a ", "a", "Z", "Y", "X", "W", "V", "U",  // 156
    "Th", "T", "S", "R", "Q", "P", "O", "N", "M", "L", "K", "J",  // 168
    "I", "H", "G", "F", "E", "D", "C", "B", "A", ";", ":", "9",  // 180
    "8", "7", "6", "5", "4", "3", "2", "1", "0", "/", ". ", ".",  // 192
    "--", "- ", "-", ", ", ",", "*", ")", "(", "'", "&", "%", "$",  // 204
    "#", "\"", " y", " w", " v", " u", " t", " s", " r", " q", " p", " o",  // 216
    " n", " m", " l", " k", " j", " i", " h", " g", " f", " e", " d", " c",  // 228
    " b", " a", " T", " S", " P", " M", " I", " D", " C", " A", " -", " ",  // 240
    "\n",  // 252
};
// clang-format on
constexpr int code_count = std::size(code_table);

// The first code whose text begins with each byte. Its pairs come first, then the byte alone.
constexpr auto first_codes = [] {
  std::array<std::uint8_t, 256> first{};
  first.fill(literal_code);
  for (int code = code_count; code-- > 0;)
    first[static_cast<std::uint8_t>(code_table[code][0])] = code;
  return first;
}();

bool is_pair(int code) { return code_table[code][1] != '\0'; }

class Expander final : public ReadingFilter {
 public:
  using ReadingFilter::ReadingFilter;

 private:
  void produce() override {
    for (int code = 0; has_room() && (code = get()) != no_byte;) {
      if (code < code_count) put(code_table[code]);
      const int operand = code == blanks_code || code == literal_code ? get() : no_byte;
      if (operand == no_byte) continue;
      if (code == blanks_code) out.append(operand, ' ');
      if (code == literal_code) put(operand);
    }
  }
};

class Compressor final : public WritingFilter {
 public:
  Compressor(const FilterCall& call, Stream inner) : WritingFilter(call, std::move(inner)) {
    out = header;
  }

 private:
  void put(int code) { out += static_cast<char>(code); }
  void put(int code, int operand) {
    put(code);
    put(operand);
  }

  void end_blank_run() {
    if (blanks_ > 0) put(blanks_code, std::exchange(blanks_, 0));
  }

  // Writes the held byte; true when `c` went into the same code.
  bool complete(std::uint8_t held, std::uint8_t c) {
    if (held == ' ' && c == ' ') {
      blanks_ = 2;
      return true;
    }
    int code = first_codes[held];
    while (is_pair(code) && static_cast<std::uint8_t>(code_table[code][1]) != c) ++code;
    put(code);
    return is_pair(code);
  }

  void convert(std::uint8_t c) override {
    if (blanks_ > 0 && c == ' ') {
      if (blanks_ == longest_blank_run) end_blank_run();
      ++blanks_;
      return;
    }
    end_blank_run();
    if (const auto held = std::exchange(held_, std::nullopt); held && complete(*held, c)) return;
    if (first_codes[c] == literal_code) {
      put(literal_code, c);
    } else if (is_pair(first_codes[c])) {
      held_ = c;
    } else {
      put(first_codes[c]);
    }
  }

  void finish() override {
    if (held_) put(literal_code, *held_);
    end_blank_run();
  }

  std::optional<std::uint8_t> held_;
  int blanks_ = 0;
};

}  // namespace

int zrfdcin(FilterCall& call) {
  call.layer.position_words = position_words;
  return 0;
}

int zrfdcop(const FilterCall& call, Stream& chain) {
  const std::string_view direction = call.own_text().substr(std::string_view("dc").size(), 1);
  if (direction == "c" || direction == "C") {
    add_layer<Compressor>(call, chain);
    return 0;
  }
  if (direction != "d" && direction != "D") return fail(call.api, Error::bad_argument, open_site);
  std::array<std::uint8_t, header.size()> start{};
  read_bytes(chain.get(), start);
  if (!text_of(start).starts_with(header.substr(0, magic_size))) {
    return chain->failed() ? -1 : fail(call.api, Error::wrong_kind, open_site);
  }
  add_layer<Expander>(call, chain);
  return 0;
}

}  // namespace orvex
