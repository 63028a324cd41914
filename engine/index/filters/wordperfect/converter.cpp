/*
 * Holds what the WordPerfect converters share, and opens the filter. zrfwpop looks at the first
 * four bytes and adds either the converter for files with a prefix or the one for files without.
 * From then on produce drives the work: its first call sets up margin and tab stops, later ones
 * repeat step, which a converter can build from convert_common and the put functions. Progress is
 * kept through state and set_state.
 */
#include "engine/index/filters/wordperfect/converter.h"

#include <array>

#include "engine/index/filters/filters.h"
#include "engine/store/text/captured_fields.h"

namespace orvex {
namespace wordperfect {
namespace {

constexpr std::size_t frame_width = 80;

enum CommonCode {
  page_number = 0x02,
  hard_return = 0x0A,
  soft_page = 0x0B,
  soft_return = 0x0D,
  end_of_alignment = 0x83,
  columns_on = 0x87,
  columns_off = 0x88,
  return_at_page_end = 0x8C,
  hard_space = 0xA0,
  hyphen = 0xA9,
  hyphen_at_line_end = 0xAA,
  hyphen_at_page_end = 0xAB,
  soft_hyphen_at_line_end = 0xAD,
  soft_hyphen_at_page_end = 0xAE,
  columns_end_at_line_end = 0xAF,
  columns_end_at_page_end = 0xB0,
};

// Every 5 columns up to 160, then every 10: 155, 160, 170 and on to 250.
std::vector<int> default_tab_stops() {
  constexpr int last_close_stop = 160;
  constexpr int last_stop = 250;
  std::vector<int> stops;
  for (int column = 5; column <= last_stop; column += column < last_close_stop ? 5 : 10) {
    stops.push_back(column);
  }
  return stops;
}

}  // namespace

Converter::Converter(const FilterCall& call, Stream inner, const LayoutOptions& layout)
    : ReadingFilter(call, std::move(inner)), options(layout) {
  // Counts as ended from the start, so that empty input does not gain a line end.
  set_state(line_ended, true);
}

void Converter::produce() {
  if (!state(started)) {
    set_state(started, true);
    set_state(left_margin, 1);
    put_tab_stops(default_tab_stops());
    return begin();
  }
  while (has_room()) {
    const bool had_ended_line = state(line_ended);
    // Cleared before each step, so at the end of input it tells whether the very last step ended a
    // line. If not, one is added; setting the flag again keeps a further call from adding another.
    set_state(line_ended, false);
    if (step()) continue;
    if (!had_ended_line) put(next_line);
    return set_state(line_ended, true);
  }
}

void Converter::convert_common(int code) {
  // With a right margin set, the lines are filled anew, so hyphens at old line ends lose their
  // break and soft ones vanish.
  const bool refills_lines = options.right_margin > 0;
  switch (code) {
    case page_number:
      return put("[##]");
    case hard_return:
      return put_line_end();
    case soft_page:
      return put_soft_line_end();
    case soft_return:
      return put_soft_return();
    case end_of_alignment:
      return put_sequence("0#y");
    case columns_on:
    case columns_off:
      return set_state(in_columns, code == columns_on);
    case return_at_page_end:
      return put(next_line);
    case hard_space:
      return put(' ');
    case hyphen:
      return put('-');
    case hyphen_at_line_end:
    case hyphen_at_page_end:
      return put(refills_lines ? "-" : "-\n");
    case soft_hyphen_at_line_end:
    case soft_hyphen_at_page_end:
      return put(refills_lines ? "" : "-\n");
    case columns_end_at_line_end:
    case columns_end_at_page_end:
      set_state(in_columns, false);
      return put("\n\n");
    default:
      // Goes through put_text, so that an open capture receives the character too; other codes are
      // dropped.
      if (code >= ' ' && code <= '~') put_text(std::string(1, static_cast<char>(code)));
  }
}

void Converter::put_text(std::string_view text) {
  put(text);
  if (state(capturing)) capture_text(api, text);
}

void Converter::put_line_end() {
  put(next_line);
  set_state(line_ended, true);
  if (is_framed()) put("| ");
}

void Converter::put_soft_line_end() {
  if (options.right_margin == 0) put('\n');
}

void Converter::put_soft_return() {
  // The hard return that follows ends the line itself; a break here as well would leave an empty
  // line.
  if (peek() == hard_return) return;
  if (!is_framed() && options.right_margin > 0) return put(' ');
  put(is_framed() ? "\n| " : "\n");
  set_state(line_ended, true);
}

// A column of 0 is remembered but writes no sequence.
void Converter::put_margin(int column) {
  set_state(left_margin, column);
  if (column > 0) put_sequence(column, "$@");
}

void Converter::put_right_margin() {
  if (options.right_margin > 0) put_sequence(options.right_margin, "$A");
}

void Converter::put_tab_stops(const std::vector<int>& columns) {
  std::string list;
  for (const int column : columns) list += (column > 0 ? std::to_string(column) : "") + ';';
  // A column of 0 leaves its place empty: 5, 0, 10 becomes 5;;10. The test for an empty list also
  // guards the size - 1.
  put_sequence(columns.empty() ? "1" : list.substr(0, list.size() - 1), " N");
}

void Converter::put_indent() {
  put('\t');
  put_sequence("0$F");
}

void Converter::put_note_end() {
  set_state(in_note, false);
  put("\n]]\n");
}

void Converter::open_frame() {
  put(next_line);
  begin_label();
  // Written directly and not by put_margin, so the remembered left margin survives for close_frame
  // to restore.
  put_sequence("1$@", std::string(frame_width, '='));
  put("\x85| ");
  end_label();
}

void Converter::close_frame() {
  set_state(in_summary, false);
  set_state(in_frame, false);
  set_state(summary_field, 0);
  put(next_line);
  begin_label();
  put(std::string(frame_width, '='));
  end_label();
  put_sequence(state(left_margin), "$@");
  put_sequence("s");
  put(next_line);
}

void Converter::begin_capture(int field) {
  zrcfin(api, field);
  set_state(capturing, true);
}

void Converter::end_capture() {
  // May be called with no capture open; the field is then not ended a second time.
  if (state(capturing)) zrcfte(api);
  set_state(capturing, false);
}

}  // namespace wordperfect

int zrfwpin(FilterCall& call) {
  constexpr int position_words = 3;
  call.layer.position_words = position_words;
  return 0;
}

int zrfwpop(const FilterCall& call, Stream& chain) {
  constexpr Site open_site{1313};
  constexpr std::string_view magic = "\xFFWPC";
  const auto options = LayoutOptions::parse(call);
  if (!options) return fail(call.api, Error::bad_argument, open_site);
  Position start(zrftsize(chain.get()));
  // Zeroed, so that a stream shorter than the magic cannot match it.
  std::array<std::uint8_t, magic.size()> first{};
  // Noted before the read: without the magic, these four bytes belong to the text, and the stream
  // has to go back to them.
  if (zrftell(chain.get(), start.data()) != 0) return -1;
  read_bytes(chain.get(), first);
  if (text_of(first) == magic) {
    wordperfect::add_prefixed_converter(call, chain, *options);
    return 0;
  }
  if (zrfseek(chain.get(), start.data()) != 0) return -1;
  wordperfect::add_headerless_converter(call, chain, *options);
  return 0;
}

}  // namespace orvex
