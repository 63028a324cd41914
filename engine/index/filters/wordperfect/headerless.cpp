// WordPerfect 4.x, which begins with its text. A code from C0 up has operands and ends with itself.
#include <algorithm>
#include <array>

#include "engine/index/filters/wordperfect/converter.h"

namespace orvex::wordperfect {
namespace {

enum Code {
  tab = 0x09,
  hard_return = 0x0A,
  hard_page = 0x0C,
  tab_past_margin = 0x89,
  underline_on = 0x94,
  underline_off = 0x95,
  bold_off = 0x9C,
  bold_on = 0x9D,
  italics_on = 0xB2,
  italics_off = 0xB3,
  margins = 0xC0,
  centre = 0xC3,
  align = 0xC4,
  narrow_tab_set = 0xC9,
  indent = 0xCC,
  header_or_footer = 0xD1,
  old_note = 0xD2,
  math_columns = 0xD7,
  column_definition = 0xDD,
  double_indent = 0xE0,
  extended = 0xE1,
  note = 0xE2,
  paragraph_number = 0xE6,
  wide_paragraph_number = 0xEF,
  wide_tab_set = 0xF1,
  summary_or_comment = 0xF2,
  encrypted_document = 0xFE,
  separator = 0xFF,
};

// The bytes that follow each code that shows nothing.
constexpr int up_to_same_code = -1;
constexpr auto operand_sizes = [] {
  std::array<int, 256> sizes{};
  const auto set = [&](int size, std::initializer_list<int> codes) {
    for (const int code : codes) sizes[code] = size;
  };
  set(2, {0xC2, 0xCA, 0xCD, 0xCF, 0xE7, 0xE8});
  set(3, {0xC1, 0xC6, 0xCE, 0xD3, 0xD4, 0xD5, 0xD8, 0xD9, 0xDA, 0xDB, 0xDE, 0xEC});
  set(5, {0xC5, 0xC7, 0xCB, 0xD0, 0xD6, 0xE4});
  set(6, {0xF0});
  set(7, {0xC8});
  set(22, {0xE5});
  set(31, {0xEB});
  set(43, {0xEE});
  set(99, {0xF3});
  set(149, {0xE3});
  set(up_to_same_code, {0xDC, 0xDF, 0xE9, 0xEA, 0xED});
  return sizes;
}();

// The operands of a tab set: the old stops, the bitmap of the new, and the rest.
struct TabSetLayout {
  int old_size;
  int bitmap_size;
  int rest_size;
};
constexpr TabSetLayout narrow_tab_layout{20, 20, 1};
constexpr TabSetLayout wide_tab_layout{52, 32, 21};
constexpr int column_definition_size = 23;

class HeaderlessConverter final : public Converter {
 public:
  using Converter::Converter;

 private:
  static constexpr StateField had_summary{1, 16};

  void begin() override {
    put_right_margin();
    if (peek() == encrypted_document) out.clear();
  }

  bool step() override {
    const int code = get();
    if (code == no_byte) return false;
    if (code < margins) {
      convert_single(code);
    } else if (operand_sizes[code] == 0) {
      convert_function(code);
    } else {
      operand_sizes[code] == up_to_same_code ? skip_past(code) : skip(operand_sizes[code]);
    }
    return true;
  }

  // Past the end a code's operands read as zeros.
  int byte() { return std::max(get(), 0); }
  int column() { return byte() - options.left_offset - 1; }

  void convert_single(int code);
  void convert_function(int code);
  void convert_layout(int code);
  void convert_centre();
  void convert_tab_set(TabSetLayout layout);
  void convert_header_or_footer();
  void convert_note(int code);
  void convert_paragraph_number(int code);
  void convert_frame();
  void end_summary_line();
};

void HeaderlessConverter::convert_single(int code) {
  switch (code) {
    case tab:
      return put('\t');
    case hard_return:
      return state(in_summary) ? end_summary_line() : put_line_end();
    case hard_page:
      return put(state(in_columns) ? '\n' : '\f');
    case tab_past_margin:
      return put(' ');
    case underline_on:
    case underline_off:
      return put_sequence(code == underline_on ? "4m" : "24m");
    case bold_on:
    case bold_off:
      return put_sequence(code == bold_on ? "1m" : "21m");
    case italics_on:  // Italics are not shown in this code set.
    case italics_off:
      return put_sequence("23m");
    default:
      return convert_common(code);
  }
}

void HeaderlessConverter::convert_function(int code) {
  switch (code) {
    case extended: {
      std::string text;
      append_translated(inward_table(CharacterSet::pc), byte(), text);
      put_text(text);
      return skip(1);
    }
    case header_or_footer:
      return convert_header_or_footer();
    case old_note:
    case note:
      return convert_note(code);
    case paragraph_number:
    case wide_paragraph_number:
      return convert_paragraph_number(code);
    case summary_or_comment:
      return convert_frame();
    case math_columns:
      skip_past(separator);
      return skip_past(code);
    default:
      return convert_layout(code);
  }
}

void HeaderlessConverter::convert_layout(int code) {
  switch (code) {
    case margins:
      skip(2);
      put_margin(column());
      return skip(2);
    case centre:
      return convert_centre();
    case align:
      put(' ');
      return skip(4);
    case indent:
    case double_indent:
      put_indent();
      return skip(3);
    case narrow_tab_set:
      return convert_tab_set(narrow_tab_layout);
    case wide_tab_set:
      return convert_tab_set(wide_tab_layout);
    case column_definition:
      skip(column_definition_size);
      return put(take(hard_page) ? "\n\n" : "");
    default:
      return;
  }
}

void HeaderlessConverter::convert_centre() {
  const bool has_column = byte() != 1;
  const int centre_column = std::max(column(), 0);
  put_sequence("6:", has_column ? std::to_string(centre_column) : "", "#y");
  skip(2);
}

// The bitmap has a bit for each column, the top bit of a byte first.
void HeaderlessConverter::convert_tab_set(TabSetLayout layout) {
  skip(layout.old_size);
  std::vector<int> stops;
  for (int stop = 0, bits = 0; stop < 8 * layout.bitmap_size; ++stop) {
    bits = stop % 8 == 0 ? byte() : bits << 1;
    if ((bits & 0x80) && stop != 0 && stop != options.left_offset - 1) stops.push_back(stop);
  }
  put_tab_stops(stops);
  skip(layout.rest_size);
}

// Its text is left out, but an attribute that it leaves on runs into the document.
void HeaderlessConverter::convert_header_or_footer() {
  bool is_bold = false;
  bool is_underlined = false;
  skip(4);
  for (int c = get(); c != separator && c != no_byte; c = get()) {
    if (c == bold_on || c == bold_off) is_bold = c == bold_on;
    if (c == underline_on || c == underline_off) is_underlined = c == underline_on;
  }
  if (is_bold || is_underlined) {
    put_sequence(is_bold ? "1m" : "21m");
    put_sequence(is_underlined ? "4m" : "24m");
  }
  skip(3);
}

void HeaderlessConverter::convert_note(int code) {
  if (state(in_note)) return put_note_end();
  set_state(in_note, true);
  if (code == note) skip_past(separator);
  skip(code == note ? 2 : 5);
  put("\n[[");
}

// The numbers of the outer levels, then the one before this paragraph's.
void HeaderlessConverter::convert_paragraph_number(int code) {
  constexpr int level_bits = 0x7F;
  constexpr int deepest_level = 7;
  const int level = byte() & level_bits;
  skip(1);
  for (int i = 0; i <= level && level <= deepest_level; ++i) {
    int number = byte();
    if (code == wide_paragraph_number) number |= byte() << 8;
    if (code == paragraph_number && i == level) skip(1);
    put(std::to_string(number + (i == level)) + '.');
  }
  skip_past(code);
}

void HeaderlessConverter::convert_frame() {
  constexpr int summary_kind = 1;
  if (state(in_summary)) set_state(had_summary, true);
  if (state(in_summary) || state(in_frame)) {
    end_capture();
    return close_frame();
  }
  open_frame();
  const bool is_summary = byte() == summary_kind;
  skip(3);
  set_state(is_summary ? in_summary : in_frame, true);
  if (!is_summary) return;
  begin_label();
  if (!state(had_summary)) put("Date of Creation    : ");
}

void HeaderlessConverter::end_summary_line() {
  enum Line : std::uint32_t { date, author, typist, comments };
  put(next_line);
  set_state(line_ended, true);
  if (state(summary_field) == date) end_label();
  put("| ");
  set_state(summary_field, state(summary_field) + 1);
  if (state(had_summary)) return;

  constexpr std::pair<const char*, int> labels[] = {{"\x85| Author              : ", author_field},
                                                    {"\x85| Typist              : ", typist_field},
                                                    {"\x85| Comments:\x85| ", subject_field}};
  const std::uint32_t line = state(summary_field);
  begin_label();
  if (line <= comments) {
    put(labels[line - author].first);
    put_zone(labels[line - author].second);
  }
  end_label();
  line == author ? begin_capture(author_field) : end_capture();
}

}  // namespace

void add_headerless_converter(const FilterCall& call, Stream& chain, const LayoutOptions& options) {
  add_layer<HeaderlessConverter>(call, chain, options);
}

}  // namespace orvex::wordperfect
