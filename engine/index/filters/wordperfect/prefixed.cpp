// WordPerfect 5.x. Numbers are little-endian.
//
//   prefix       FF "WPC" | document offset (4) | product, file type, major, minor | key (2) | 2
//   index block  6 bytes | next block's offset (4) | four times: type (2), length (4), offset (4)
//   group        code D0 to FF | subfunction | length of the rest (2) | data | the first four
//   again,
//                in reverse
//
// The codes C0 to C7 have fixed lengths, and end with their code.
#include <algorithm>
#include <optional>

#include "engine/index/filters/wordperfect/converter.h"

namespace orvex::wordperfect {
namespace {

constexpr Site refusal_site{1469};

enum Code {
  field_end = 0x00,
  hard_page = 0x0C,
  end_of_alignment = 0x83,
  figure_number = 0x8E,
  deletable_return = 0x90,
  deletable_return_at_page_end = 0x91,
  extended = 0xC0,
  tab_or_alignment = 0xC1,
  indent = 0xC2,
  attribute_on = 0xC3,
  attribute_off = 0xC4,
  block_protect = 0xC5,
  end_of_indent = 0xC6,
  hyphenation_variant = 0xC7,
  page_format = 0xD0,
  note = 0xD6,
  generated_text = 0xD7,
  display = 0xD8,
  miscellaneous = 0xD9,
};

constexpr int units_per_inch = 1200;
constexpr int group_trailer_size = 4;

// What follows a code, its closing copy included.
constexpr int indent_size = 10;
constexpr int block_protect_size = 4;
constexpr int end_of_indent_size = 5;

// The groups, other than notes, whose data goes on as text after some bytes of their own.
struct TextGroup {
  Code code;
  int subfunction;
  int head_size;
};
constexpr TextGroup text_groups[] = {
    {generated_text, 7, 1}, {display, 1, 17}, {display, 2, 1}, {miscellaneous, 2, 3}};

struct Packet {
  std::int64_t length;
  std::int64_t offset;
};

class PrefixedConverter final : public Converter {
 public:
  using Converter::Converter;

  // Leaves the input at the summary, or else at the document.
  void read_prefix();

 private:
  static constexpr StateField group_left{0, 0, 16};
  static constexpr StateField note_left{0, 16, 16};
  static constexpr StateField in_group{1, 16};  // One whose text is converted, other than a note.
  static constexpr StateField has_printed{1, 20};
  static constexpr StateField name_countdown{2, 13, 8};
  static constexpr StateField is_version_5_1{2, 21};

  void begin() override;
  bool step() override;

  void drop(std::int64_t count);
  int byte();
  int word() { return number<int>(2); }
  template <typename Number>
  Number number(int size);
  bool take_code(int code) { return peek() == code && byte() == code; }
  void count_down(std::int64_t count);
  std::optional<Packet> find_summary();

  void convert(int code);
  void convert_fixed_length(int code);
  void convert_extended();
  void convert_tab_or_alignment();
  void convert_attribute(bool on);
  void convert_hyphenation_variant();
  void convert_group(int code);
  void convert_margins(int length);
  void convert_tab_set(int length);
  void open_note(bool is_endnote, int length);
  void open_text_group(const TextGroup& group, int length);
  bool close_finished_group();
  int column_of(std::int64_t units) const {
    return static_cast<int>(units * options.pitch / units_per_inch);
  }

  void count_descriptive_name();
  void end_summary_field();
  void put_summary_label(std::uint32_t field);
  void end_summary();

  bool is_supported_ = false;
  std::int64_t prefix_read_ = 4;  // Only while the prefix is read: the offset reached.
  std::int64_t gap_after_summary_ = 0;
};

void PrefixedConverter::count_down(std::int64_t count) {
  prefix_read_ += count;
  set_state(group_left, state(group_left) - count);
  set_state(note_left, state(note_left) - count);
}

void PrefixedConverter::drop(std::int64_t count) {
  if (count <= 0) return;
  count_down(count);
  skip(count);
}

// Past the end a code's operands read as zeros.
int PrefixedConverter::byte() {
  count_down(1);
  return std::max(get(), 0);
}

template <typename Number>
Number PrefixedConverter::number(int size) {
  Number value = 0;
  for (int i = 0; i < size; ++i) value |= Number{byte()} << 8 * i;
  return value;
}

// Blocks and packets are only followed forward, which also ends any loop among them.
std::optional<Packet> PrefixedConverter::find_summary() {
  constexpr int block_head_size = 6;
  constexpr int entries_per_block = 4;
  constexpr int summary_type = 1;
  for (std::int64_t block = prefix_read_; block >= prefix_read_ && peek() != no_byte;) {
    drop(block - prefix_read_ + block_head_size);
    block = number<std::int64_t>(4);
    for (int i = 0; i < entries_per_block; ++i) {
      const int type = word();
      const Packet packet{number<std::int64_t>(4), number<std::int64_t>(4)};
      if (type == summary_type && packet.offset >= prefix_read_) return packet;
    }
  }
  return std::nullopt;
}

void PrefixedConverter::read_prefix() {
  constexpr int product = 1;
  constexpr int document_type = 10;
  const auto document = number<std::int64_t>(4);
  if (byte() != product || byte() != document_type || byte() != 0) return;
  const int minor_version = byte();
  const bool is_encrypted = word() != 0;
  if (minor_version > 1 || is_encrypted) return;
  is_supported_ = true;
  set_state(is_version_5_1, minor_version);
  drop(2);
  const auto summary = options.skips_summary ? std::nullopt : find_summary();
  drop((summary ? summary->offset : document) - prefix_read_);
  if (!summary) return;
  gap_after_summary_ = document - (summary->offset + summary->length);
  set_state(in_summary, true);
}

void PrefixedConverter::begin() {
  constexpr int default_margin = 10;
  if (!is_supported_) {
    out.clear();
    break_down(Error::unsupported, refusal_site);
    return;
  }
  if (options.left_offset == 1) put_margin(default_margin);
  put_right_margin();
  if (!state(in_summary)) return;
  open_frame();
  begin_label();
  put("Date of Creation    : ");
}

bool PrefixedConverter::step() {
  if (state(name_countdown) > 0) count_descriptive_name();
  if (close_finished_group()) return true;
  if (peek() == no_byte) return false;
  convert(byte());
  return true;
}

void PrefixedConverter::convert(int code) {
  if (code >= page_format) return convert_group(code);
  if (code >= extended) return convert_fixed_length(code);
  switch (code) {
    case field_end:
      return state(in_summary) ? end_summary_field() : put_line_end();
    case hard_page:
      if (state(has_printed)) put(state(in_columns) ? '\n' : '\f');
      return;
    case figure_number:
      return put("\nFIGURE [##]");
    case deletable_return:
    case deletable_return_at_page_end:
      return put_soft_line_end();
    default:
      if (code >= ' ' && code <= '~') set_state(has_printed, true);
      convert_common(code);
  }
}

void PrefixedConverter::convert_fixed_length(int code) {
  switch (code) {
    case extended:
      return convert_extended();
    case tab_or_alignment:
      return convert_tab_or_alignment();
    case indent:
      put_indent();
      return drop(indent_size);
    case attribute_on:
    case attribute_off:
      return convert_attribute(code == attribute_on);
    case block_protect:
      return drop(block_protect_size);
    case end_of_indent:
      return drop(end_of_indent_size);
    case hyphenation_variant:
      return convert_hyphenation_variant();
    default:
      return;
  }
}

void PrefixedConverter::convert_extended() {
  const int character = byte();
  put_text(extended_character(byte(), character));
  drop(1);
}

// A byte of flags, then three positions and the closing code.
void PrefixedConverter::convert_tab_or_alignment() {
  enum Kind { tab, aligned, margin_release, centred };
  constexpr int has_position = 0x20;
  const int kind_bits = byte();
  const auto kind = static_cast<Kind>(kind_bits >> 6);
  drop(2);
  const int column = column_of(word()) - options.left_offset + 1;
  drop(3);
  if (kind == tab) put('\t');
  if (kind == aligned && (kind_bits & has_position)) put(' ');
  const bool is_empty = (kind == aligned || kind == centred) && take_code(end_of_alignment);
  if (kind != centred || is_empty) return;
  kind_bits& has_position ? put_sequence("6:", std::max(column, 0), "#y") : put_sequence("6#y");
}

void PrefixedConverter::convert_attribute(bool on) {
  enum Attribute { large = 2, italics = 8, double_underline = 11, bold = 12, underline = 14 };
  const int attribute = byte();
  if (attribute == italics) put_sequence(on ? "3m" : "23m");
  if (attribute == underline || attribute == double_underline) put_sequence(on ? "4m" : "24m");
  if (attribute == bold) put_sequence(on ? "1m" : "21m");
  if (attribute == large && on && options.marks_breaks) put("\n.BRK\n");
  drop(1);
}

// Two spellings of two bytes each; the flag tells which is in force.
void PrefixedConverter::convert_hyphenation_variant() {
  const int shown = byte() & 1;
  for (int i = 0; i < 4; ++i) {
    if (const int c = byte(); c != 0 && i / 2 == shown) put(c);
  }
  drop(1);
}

void PrefixedConverter::convert_group(int code) {
  constexpr int margins = 1;
  constexpr int tab_set = 4;
  const int subfunction = byte();
  const int length = word();
  if (code == page_format && !state(in_note)) {
    if (subfunction == margins) return convert_margins(length);
    if (subfunction == tab_set) return convert_tab_set(length);
  }
  if (code == note && !state(in_note)) return open_note(subfunction != 0, length);
  for (const TextGroup& group : text_groups) {
    if (group.code != code || group.subfunction != subfunction || state(in_group)) continue;
    return open_text_group(group, length);
  }
  drop(length);
}

void PrefixedConverter::convert_margins(int length) {
  constexpr int old_margins_size = 4;
  drop(old_margins_size);
  put_margin(column_of(word()) + 1 - options.left_offset);
  drop(length - old_margins_size - 2);
}

// The old stops and their kinds, then the new; version 5.1 adds the old and new offset of the
// stops. The length tells the two apart better than the version does, which an older summary
// lowers: a trailer that is left unread would pass for a group that swallows the text after it.
void PrefixedConverter::convert_tab_set(int length) {
  constexpr int stop_count = 40;
  constexpr int kinds_size = stop_count / 2;
  constexpr int unused_stop = 0xFFFF;
  constexpr int no_offset = 255;
  constexpr int stops_size = 2 * stop_count + kinds_size;
  constexpr int length_5_0 = 2 * stops_size + group_trailer_size;
  constexpr int length_5_1 = length_5_0 + 4;
  const bool has_offsets = length == length_5_1 || (length != length_5_0 && state(is_version_5_1));
  drop(stops_size);
  std::vector<int> stops;
  for (int i = 0; i < stop_count; ++i) stops.push_back(word());
  std::erase(stops, unused_stop);
  drop(kinds_size + (has_offsets ? 2 : 0));
  int offset = has_offsets ? word() : 0;
  if (offset == no_offset) offset = 0;
  const int origin = offset != 0 ? static_cast<int>(state(left_margin)) : 1 - options.left_offset;
  for (int& stop : stops) stop = column_of(offset < stop ? stop - offset : stop) + origin;
  put_tab_stops(stops);
  drop(group_trailer_size);
}

void PrefixedConverter::open_note(bool is_endnote, int length) {
  constexpr int marked_by_characters = 0x80;
  constexpr int character_count_bits = 0x07;
  constexpr int endnote_head_size = 4;
  constexpr int footnote_head_size = 11;
  set_state(note_left, length - group_trailer_size);
  put(is_endnote ? "\n[[<" : "\n[[[");
  const int marking = byte();
  const int mark = word();
  if (marking & marked_by_characters) {
    out.append(marking & character_count_bits, static_cast<char>(mark));
  } else {
    put(std::to_string(mark));
  }
  put(is_endnote ? '>' : ']');
  // A footnote also has a word for each further page that it runs on to.
  drop(is_endnote ? endnote_head_size : footnote_head_size + 2 * byte());
  set_state(in_note, true);
}

void PrefixedConverter::open_text_group(const TextGroup& group, int length) {
  set_state(group_left, length - group_trailer_size);
  set_state(in_group, true);
  drop(group.head_size);
  // A name comes before generated text.
  while (group.code == generated_text && byte() != 0) continue;
  if (group.code != miscellaneous) return;
  set_state(in_frame, true);
  open_frame();
}

bool PrefixedConverter::close_finished_group() {
  if (state(in_group) && state(group_left) == 0) {
    set_state(in_group, false);
    if (state(in_frame)) close_frame();
  } else if (state(in_note) && state(note_left) == 0) {
    put_note_end();
  } else {
    return false;
  }
  drop(group_trailer_size);
  return true;
}

// A 5.1 summary has a name of fixed length here. One that ends sooner has the older layout.
void PrefixedConverter::count_descriptive_name() {
  set_state(name_countdown, state(name_countdown) - 1);
  if (state(name_countdown) == 0) {
    begin_label();
    put("\x85| \x85| Descriptive Type:     \x85| ");
    end_label();
    put_zone(subject_field);
  } else if (peek() == field_end) {
    set_state(name_countdown, 0);
    set_state(is_version_5_1, false);
  }
}

enum SummaryField : std::uint32_t {
  file_name = 1,
  subject,
  author,
  typist,
  comments,
  account,
  key_words
};

void PrefixedConverter::put_summary_label(std::uint32_t field) {
  if (field == file_name) {
    put("| Descriptive Filename: \x85| ");
    end_label();
    return put_zone(subject_field);
  }
  constexpr std::pair<const char*, int> labels[] = {{"| Subject/Account     : ", 0},
                                                    {"| Author              : ", author_field},
                                                    {"| Typist              : ", typist_field},
                                                    {"| Comments:\x85| ", subject_field},
                                                    {"| Account:\x85| ", subject_field},
                                                    {"| Key Words:\x85| ", subject_field}};
  const auto [label, zone] = labels[field - subject];
  begin_label();
  put(label);
  if (zone != 0) put_zone(zone);
  end_label();
}

void PrefixedConverter::end_summary() {
  drop(gap_after_summary_);
  close_frame();
}

void PrefixedConverter::end_summary_field() {
  constexpr int descriptive_name_length = 68;
  constexpr int dates_size = 12;
  const std::uint32_t field = state(summary_field) + 1;
  if (field > comments && !state(is_version_5_1)) return end_summary();
  put_line_end();
  put(next_line);
  set_state(summary_field, field);
  end_capture();
  if (field > key_words) {
    begin_label();
    end_label();
    drop(dates_size);
    return end_summary();
  }
  put_summary_label(field);
  if (field == file_name && state(is_version_5_1))
    set_state(name_countdown, descriptive_name_length);
  if (field == subject || field == author)
    begin_capture(field == subject ? subject_field : author_field);
}

}  // namespace

void add_prefixed_converter(const FilterCall& call, Stream& chain, const LayoutOptions& options) {
  add_layer<PrefixedConverter>(call, chain, options).read_prefix();
}

}  // namespace orvex::wordperfect
