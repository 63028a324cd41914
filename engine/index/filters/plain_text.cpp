// The filters "t", "r" and "h".
#include <cstdlib>

#include "engine/base/tokens.h"
#include "engine/index/filters/filters.h"
#include "engine/index/filters/layers.h"

namespace orvex {
namespace {

class EscapeFilter final : public ReadingFilter {
 public:
  using ReadingFilter::ReadingFilter;

 private:
  void produce() override {
    // The end is tested before the sign is dropped, so that abs cannot turn no_byte into text.
    for (int c = 0; has_room() && (c = zrnxtc(next.get(), 0, EscapeMode::input)) != no_byte;) {
      put(std::abs(c));
    }
  }
};

// Turns source text into marked fields one byte at a time. What it must remember between bytes is
// four bits of the position word, so a batch can begin in the middle of a string or comment.
class SourceFilter final : public ReadingFilter {
 public:
  using ReadingFilter::ReadingFilter;

 private:
  static constexpr StateField in_comment{0, 9};
  static constexpr StateField in_string{0, 10};
  static constexpr StateField in_directive{0, 11};
  static constexpr StateField in_character{0, 12};
  static constexpr int string_field = 119;
  static constexpr int comment_field = 121;

  void produce() override {
    for (int c = 0; has_room() && (c = get()) != no_byte;) convert(c);
  }

  void convert(int c) {
    if (c == '\n') return end_line();
    if (c == '"') return put_double_quote();
    if (c == '\'') return put_single_quote();
    if (c == '\\') return put_backslash();
    if (c == escape) return put("\\E");
    if (c == csi) return put("\\C");
    if (c == '/' && !state(in_string) && take('*')) return put_comment_mark(true);
    if (c == '*' && state(in_comment) && take('/')) return put_comment_mark(false);
    if (c == '#') set_state(in_directive, true);
    append_translated(ascii_, c, out);
  }

  void end_string() {
    put_sequence("s");
    set_state(in_string, false);
  }

  void end_line() {
    set_state(in_directive, false);
    set_state(in_character, false);
    // An unclosed string ends with its line. A line feed after a backslash does not come here,
    // because put_backslash takes it, so a continued string stays open.
    if (state(in_string)) end_string();
    put('\n');
  }

  void put_double_quote() {
    // In a directive or a comment a quote opens no field, so the name in an include line stays
    // ordinary text.
    if (state(in_directive) || state(in_comment)) return put('"');
    if (state(in_string)) {
      end_string();
    } else {
      put_sequence(string_field, "s");
      set_state(in_string, true);
    }
    put('"');
  }

  // The byte in a character constant must open neither a string nor a comment.
  void put_single_quote() {
    put('\'');
    if (state(in_comment) || state(in_string)) return;
    set_state(in_character, !state(in_character));
    // Only a double quote or a slash is taken early. Other bytes, such as a backslash or the
    // closing quote, go through convert as usual.
    if (state(in_character) && is_one_of(peek(), "\"/")) put(get());
  }

  void put_backslash() {
    put('\\');
    // The byte after the backslash is consumed here, so an escaped quote does not end its string.
    // A byte without a single-byte equivalent is shown as "~".
    if (const int c = get(); c != no_byte) {
      const std::uint8_t mapped = ascii_.map[c];
      const bool is_plain =
          mapped != TranslationTable::no_equivalent && mapped != TranslationTable::starts_pair;
      put(is_plain ? mapped : '~');
    }
    if (state(in_string)) put_sequence("9v");
  }

  // The mark itself is shown but not indexed.
  void put_comment_mark(bool opens) {
    // The opening mark starts field 121 before the mark is put; the closing one passes an empty
    // number, which leaves a bare CSI s.
    put_sequence(opens ? std::to_string(comment_field) : "", "s");
    put_sequence("1v", opens ? "/*" : "*/");
    put_sequence("v");
    set_state(in_comment, opens);
  }

  const TranslationTable& ascii_ = inward_table(CharacterSet::ascii);
};

// Copies its input except for a hyphen that is followed by a line end and then a word, which it
// replaces by a sequence.
class HyphenFilter final : public ReadingFilter {
 public:
  using ReadingFilter::ReadingFilter;

 private:
  // The parts of a word are not further apart than this.
  static constexpr std::size_t longest_gap = 2048;

  static bool begins_word(int c) {
    constexpr int first_upper_letter = 0xE0;
    constexpr int last_upper_letter = 0xFE;
    return is_letter(c) || (c >= first_upper_letter && c <= last_upper_letter);
  }

  void produce() override {
    for (int c = 0; has_room() && (c = get()) != no_byte;) c == '-' ? put_hyphen() : put(c);
  }

  void put_hyphen() {
    std::string gap;
    while (gap.size() < longest_gap && is_one_of(peek(), " \t\n\r"))
      gap += static_cast<char>(get());
    // The gap must hold a line end and a letter must follow: "data-" and "base" on the next line
    // join, while "c-" before a line with "4" keeps its hyphen. After a gap cut at 2048 bytes,
    // more white space also keeps it.
    const bool joins = gap.find_first_of("\n\r") != gap.npos && begins_word(peek());
    joins ? put_sequence("$a") : put('-');
    // The white space is put back unchanged, so line ends survive in the joined text.
    put(gap);
  }
};

}  // namespace

int zrftopen(const FilterCall& call, Stream& chain) {
  add_layer<EscapeFilter>(call, chain);
  return 0;
}

// The call's text is not looked at here, so "r" and "rc" give the same result.
int zrfrcopn(const FilterCall& call, Stream& chain) {
  add_layer<SourceFilter>(call, chain);
  return 0;
}

int zrfhopen(const FilterCall& call, Stream& chain) {
  add_layer<HyphenFilter>(call, chain);
  return 0;
}

}  // namespace orvex
