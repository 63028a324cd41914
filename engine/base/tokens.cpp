#include "engine/base/tokens.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/base/character_sets.h"
#include "engine/base/text.h"

namespace orvex {
namespace {

constexpr Site delimited_site{633};
constexpr Site integer_site{637};
constexpr Site long_integer_site{638};

constexpr std::string_view token_space = " \t\r\n";

struct Decoded {
  // Where a character came from decides whether it is translated.
  enum class Origin { text, escaped, exact, foreign };

  int character = no_byte;
  Origin origin = Origin::exact;

  int result() const { return origin == Origin::escaped ? -character : character; }
};
using Origin = Decoded::Origin;

// The rest of an escape that began with a digit or "F".
Decoded decode_number(ZRFILE* stream, int lead) {
  const Origin origin = lead == 'F' ? Origin::foreign : Origin::exact;
  const int second = zrfgetc(stream);
  const int third = second == no_byte ? no_byte : zrfgetc(stream);
  if (third == no_byte) return {};
  if ((lead == '0' || lead == 'F') && to_lower(second) == 'x') {
    const auto high = hex_digit(third);
    if (!high) return {lead};
    const int fourth = zrfgetc(stream);
    if (fourth == no_byte) return {};
    const auto low = hex_digit(fourth);
    return low ? Decoded{*high << 4 | *low, origin} : Decoded{lead};
  }
  const int first_digit = lead == 'F' ? 0 : lead - '0';
  const int value = (first_digit * 64 + (second - '0') * 8 + (third - '0')) & 0xFF;
  return {value, value == ':' ? Origin::escaped : origin};
}

Decoded decode_backslash(ZRFILE* stream) {
  constexpr std::string_view letters = "bfnrt\"[]':";
  constexpr std::string_view meanings = "\b\f\n\r\t\"[]':";
  const int c = zrfgetc(stream);
  if (c == no_byte) return {};
  if (is_one_of(c, letters)) return {meanings[letters.find(static_cast<char>(c))], Origin::escaped};
  if (c == 'E') return {escape};
  if (c == 'C') return {csi};
  return is_digit(c) || c == 'F' ? decode_number(stream, c) : Decoded{c, Origin::text};
}

Decoded decode(ZRFILE* stream, int first) {
  int c = first != 0 ? first : zrfgetc(stream);
  if (c == '\\') return decode_backslash(stream);
  if (c == '^') {
    c = zrfgetc(stream);
    if (c >= '@') c -= c >= '`' ? '`' : '@';
  }
  return c == no_byte ? Decoded{} : Decoded{c, Origin::text};
}

int translated(const TranslationTable& table, int c) {
  if (c == escape) return c;
  const std::uint8_t target = table.map[c];
  const bool single =
      target != TranslationTable::no_equivalent && target != TranslationTable::starts_pair;
  return single ? target : '~';
}

// The first character that is not one of `space`; it is consumed.
int skip_space(ZRFILE* stream, std::string_view space, int* lines, int* skipped = nullptr) {
  int c = zrfgetc(stream);
  for (; is_one_of(c, space); c = zrfgetc(stream)) {
    if (lines && c == '\n') ++*lines;
    if (skipped) ++*skipped;
  }
  return c;
}

template <typename DecodeEscape>
int read_token(ZRFILE* stream, std::string& token, int* lines, DecodeEscape decode_escape) {
  token.clear();
  int c = skip_space(stream, token_space, lines);
  const bool quoted = c == '"' || c == '\'';
  const int closer = quoted ? c : ' ';
  if (quoted) c = zrfgetc(stream);
  for (; c != closer && !is_one_of(c, "\n\t\r"); c = zrfgetc(stream)) {
    if (c == '\\') c = decode_escape();
    if (c == no_byte) return -1;
    token += static_cast<char>(std::abs(c));
  }
  if (!quoted || c != closer) zrfungetc(c, stream);
  return quoted && c != closer ? unclosed_token : static_cast<int>(token.size());
}

std::int32_t read_integer(ZRFILE* stream, int* lines, Site who) {
  int c = skip_space(stream, token_space, lines);
  const bool negative = c == '-';
  if (negative) c = zrfgetc(stream);
  std::int64_t value = 0;
  for (; is_digit(c); c = zrfgetc(stream)) {
    value =
        std::min<std::int64_t>(value * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
  }
  if (c == no_byte) {
    zreserr(stream->api, Error::end_of_data, who);
  } else {
    zrfungetc(c, stream);
    zrecall(stream->api);
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

constexpr bool is_intermediate_byte(int c) { return c >= ' ' && c <= '/'; }
constexpr bool is_parameter_byte(int c) { return c >= '0' && c <= '?'; }
constexpr bool is_final_byte(int c) { return c >= '@' && c <= '~'; }

class SequenceReader {
 public:
  SequenceReader(ZRFILE* stream, ControlSequence& sequence, std::size_t most, SequenceCopy* copy)
      : stream_(stream), sequence_(sequence), most_parameters_(most), copy_(copy) {}

  void read() {
    sequence_.parameters.clear();
    if (copy_) copy_->text.assign(1, csi);
    int c = read_parameters();
    sequence_.intermediate = is_intermediate_byte(c) ? c : 0;
    while (c != no_byte && !is_final_byte(c)) c = next();
    sequence_.final_byte = c;
  }

  bool overflowed() const { return overflowed_; }
  std::size_t length() const { return length_; }

 private:
  int next() {
    const int c = zrfgetc(stream_);
    if (c == no_byte) return c;
    ++length_;
    if (copy_ && length_ < copy_->room) copy_->text += static_cast<char>(c);
    return c;
  }

  int read_parameters() {
    int c = next();
    while (is_parameter_byte(c)) {
      if (!is_digit(c)) {
        store(c == ';' ? 0 : ControlSequence::colon - (c - ':'));
        c = next();
        continue;
      }
      std::int32_t number = 0;
      for (; is_digit(c); c = next()) {
        number = std::min(number * 10 + (c - '0'), ControlSequence::largest_number);
      }
      store(number);
      if (c == ';') c = next();
    }
    return c;
  }

  void store(std::int32_t parameter) {
    if (sequence_.parameters.size() < most_parameters_) {
      sequence_.parameters.push_back(parameter);
    } else {
      overflowed_ = true;
    }
  }

  ZRFILE* stream_;
  ControlSequence& sequence_;
  std::size_t most_parameters_;
  SequenceCopy* copy_;
  std::size_t length_ = 1;
  bool overflowed_ = false;
};

}  // namespace

int zrnxtc(ZRFILE* stream, int first, EscapeMode mode) {
  const TranslationTables& ascii = *tables_of(CharacterSet::ascii);
  Decoded next = decode(stream, first);
  if (mode == EscapeMode::plain) {
    return next.origin == Origin::foreign ? translated(ascii.outward, next.character)
                                          : next.result();
  }
  const auto is_carriage_return = [&next] {
    return next.character == '\r' &&
           (next.origin == Origin::text || next.origin == Origin::escaped);
  };
  while (is_carriage_return()) next = decode(stream, 0);
  return next.origin == Origin::text ? translated(ascii.inward, next.character) : next.result();
}

int zrfnxtc(ZRFILE* stream, int first) { return decode(stream, first).result(); }

int zrufcs(ZRFILE* stream, std::string& token, int* lines) {
  return read_token(stream, token, lines, [stream] { return zrfnxtc(stream, '\\'); });
}

int zruscs(ZRFILE* stream, std::string& token, int* lines) {
  return read_token(stream, token, lines, [stream] { return zrnxtc(stream, '\\'); });
}

std::int32_t zrufis(ZRFILE* stream, int* lines) {
  return read_integer(stream, lines, integer_site);
}

std::int32_t zrufls(ZRFILE* stream, int* lines) {
  return read_integer(stream, lines, long_integer_site);
}

int zrugstr(ZRFILE* stream, std::string& text, std::size_t size, std::string_view delimiters,
            Flags<Delimited> how) {
  text.clear();
  for (;;) {
    const int c = how.has(Delimited::decode_escapes) ? zrnxtc(stream) : zrfgetc(stream);
    if (c == no_byte) return no_byte;
    const bool delimiter = is_one_of(c, delimiters);
    if (delimiter && text.empty() && how.has(Delimited::skip_leading)) continue;
    if (delimiter || text.size() + 1 >= size) {
      if (!delimiter) zreserr(stream->api, Error::too_long, delimited_site);
      zrfungetc(std::abs(c), stream);
      return std::abs(c);
    }
    text += static_cast<char>(std::abs(c));
  }
}

int zruskws(ZRFILE* stream, int& skipped, int* lines) {
  skipped = 0;
  const int c = skip_space(stream, "\t\n\f\r\x1A ", lines, &skipped);
  if (c != no_byte) --stream->current;
  return c;
}

int zrucseq(ZRFILE* stream, ControlSequence& sequence, std::size_t most_parameters,
            SequenceCopy* copy) {
  using IfShort = SequenceCopy::IfShort;
  Position start;
  if (copy && copy->if_short == IfShort::restore) {
    start.resize(zrftsize(stream));
    if (start.empty() || zrftell(stream, start.data()) != 0) start.clear();
  }
  SequenceReader reader(stream, sequence, most_parameters, copy);
  reader.read();
  if (sequence.final_byte == no_byte) return -1;

  if (copy && reader.length() >= copy->room) {
    if (!start.empty()) {
      copy->text.clear();
      if (zrfseek(stream, start.data()) == 0) zrfungetc(csi, stream);
      return -1;
    }
    copy->text = {static_cast<char>(csi), static_cast<char>(sequence.final_byte)};
    if (copy->if_short == IfShort::report) {
      return -static_cast<int>(reader.length() - copy->room + 1);
    }
  }
  return reader.overflowed() ? 1 : 2 + static_cast<int>(sequence.parameters.size());
}

}  // namespace orvex
