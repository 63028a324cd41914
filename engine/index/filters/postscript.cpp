// The filter "ps": the string literals of a page description, each followed by a blank, laid out in
// lines of at most 75 columns.
#include <algorithm>

#include "engine/index/filters/filters.h"
#include "engine/index/filters/layers.h"

namespace orvex {
namespace {

constexpr Site open_site{1578};

// Searches the input for strings, decodes their escapes and breaks the result into lines. The
// string depth and the column are kept in the position word; the place for a break is not, which
// is why produce must choose where a batch ends.
class PostScriptFilter final : public ReadingFilter {
 public:
  PostScriptFilter(const FilterCall& call, Stream inner, bool skips_prolog)
      : ReadingFilter(call, std::move(inner)), skips_prolog_(skips_prolog) {}

 private:
  static constexpr StateField started{0, 8};
  static constexpr StateField column{0, 9, 7};
  // Open parentheses, that of the string itself included.
  static constexpr StateField depth{0, 16, 12};
  static constexpr std::size_t line_length = 75;
  // Fourteen digits keep the count far below what 64 bits hold.
  static constexpr int most_count_digits = 14;

  // A batch ends only where a line may be broken, so no break reaches back into the one before.
  void produce() override {
    bool at_line_start = !state(started);
    if (at_line_start && skips_prolog_) skip_prolog();
    set_state(started, true);
    // In the middle of a line, the batch before ended behind a blank, so a break may go in front
    // of the first byte. On a fresh line there is no such place yet.
    break_point_ = state(column) > 0 ? 0 : out.npos;
    // A full batch goes on until its last byte is a blank or a new line has just begun. Lines are
    // broken at 75 columns, so that is never far.
    while (has_room() || (break_point_ != out.size() && state(column) > 0)) {
      if (state(depth) == 0 && !find_string(std::exchange(at_line_start, false))) return;
      const int c = get();
      if (c == no_byte) return;
      convert(c);
    }
  }

  // The bytes that matched stay consumed even if a later one differs.
  bool take_text(std::string_view text) {
    return std::ranges::all_of(text, [this](char c) { return take(c); });
  }

  void skip_prolog() {
    // Takes one line per round, and the step of the loop also drops the rest of the line that ends
    // the prolog. Without such a line the whole input is skipped.
    for (bool ended = false; !ended && peek() != no_byte; skip_past('\n')) {
      ended = take_text("%%") && take_text(peek() == 'P' ? "Page:" : "EndProlog");
    }
  }

  void skip_comment(bool at_line_start) {
    std::uint64_t binary_bytes = 0;
    if (at_line_start && take_text("%BeginBinary:")) {
      while (take(' ')) continue;
      for (int i = 0; i < most_count_digits && is_digit(peek()); ++i) {
        binary_bytes = binary_bytes * 10 + (get() - '0');
      }
    }
    // The count runs from the line after the comment, so the line end goes first. Binary data
    // could otherwise hold a "(" that looks like a string.
    skip_past('\n');
    skip(binary_bytes);
  }

  bool find_string(bool at_line_start) {
    for (int c = get(); c != '('; c = get()) {
      if (c == no_byte) return false;
      if (c == '%') skip_comment(at_line_start);
      if (c == '<') skip_past('>');
      // skip_comment has consumed the line feed too, so a comment leaves the input at the start of
      // a line.
      at_line_start = c == '\n' || c == '%';
    }
    set_state(depth, 1);
    return true;
  }

  void convert(int c) {
    if (c == '\\') return convert_escape();
    if (c == '(' || c == ')') set_state(depth, state(depth) + (c == '(' ? 1 : -1));
    // The closing parenthesis of the string becomes a blank and inner ones are kept: "(a(b))"
    // gives "a(b) ".
    state(depth) == 0 ? lay_out(' ', true) : lay_out(c, c == ' ');
  }

  void convert_escape() {
    constexpr std::string_view letters = "nrtbf";
    constexpr std::string_view controls = "\n\r\t\b\f";
    if (is_one_of(peek(), "01234567")) return convert_octal();
    const int c = get();
    // A backslash at a line's end continues the string, and neither byte is delivered.
    if (c == no_byte || c == '\n') return;
    // The two lists must keep the same order, since a letter's index picks its control character.
    // An escaped parenthesis is laid out here without touching the depth.
    lay_out(is_one_of(c, letters) ? controls[letters.find(static_cast<char>(c))] : c,
            is_one_of(c, "tb "));
  }

  // Only the ligatures of the two usual encodings are known.
  void convert_octal() {
    constexpr int most_digits = 3;
    int code = 0;
    for (int i = 0; i < most_digits && is_one_of(peek(), "01234567"); ++i)
      code = code * 8 + get() - '0';
    const bool is_fi = code == 0256 || code == 0336;
    const bool is_fl = code == 0257 || code == 0337;
    // The digits 256 make the code 0256 and give "fi"; codes other than the four become a blank.
    if (!is_fi && !is_fl) return lay_out(' ', true);
    lay_out('f', false);
    lay_out(is_fi ? 'i' : 'l', false);
  }

  void lay_out(int c, bool is_blank) {
    put(c);
    if (is_blank) break_point_ = out.size();
    if (c == '\n') return start_line(out.size());
    set_state(column, state(column) + 1);
    if (state(column) < line_length) return;
    // The line is broken behind its last blank, or at its end if it has none. With five characters
    // after that blank, they move down and the column becomes 5.
    const std::size_t place = std::min(break_point_, out.size());
    out.insert(place, 1, '\n');
    start_line(place + 1);
  }

  void start_line(std::size_t start) {
    set_state(column, static_cast<std::int64_t>(out.size() - start));
    break_point_ = out.npos;
  }

  bool skips_prolog_;
  std::size_t break_point_ = 0;  // After the current line's last blank.
};

}  // namespace

int zrfpsopn(const FilterCall& call, Stream& chain) {
  const std::string options = option_letters(call);
  // Only the letter "a" is accepted, and a "/" with nothing behind it is refused as well. Without
  // options the prolog is skipped.
  if (options.find_first_not_of('a') != options.npos) {
    return fail(call.api, Error::bad_argument, open_site);
  }
  add_layer<PostScriptFilter>(call, chain, options.empty());
  return 0;
}

}  // namespace orvex
