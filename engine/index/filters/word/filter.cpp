// The filter "ww". A file's first two bytes tell Word for Windows from Word for DOS; any other file
// is passed on as it is.
#include <algorithm>
#include <array>

#include "engine/index/filters/filters.h"
#include "engine/index/filters/layers.h"
#include "engine/index/filters/word/document.h"
#include "engine/index/filters/word/markup.h"
#include "engine/store/text/captured_fields.h"

namespace orvex {
namespace word {
namespace {

constexpr Site open_site{1314};

// The first two bytes are read as a little-endian number, so 0xA5DB stands in the file as DB A5.
enum Magic { windows_1 = 0xA59B, windows_1_later = 0xA59C, windows_2 = 0xA5DB, dos = 0xBE31 };

// The characters with a meaning of their own.
enum Special {
  cell_mark = 7,
  line_break = 11,
  field_start = 19,
  field_separator = 20,
  field_end = 21,
  windows_fixed_hyphen = 30,
  windows_fixed_space = 160,
  dos_fixed_hyphen = 196,
  dos_fixed_space = 255,
};

class CopyingFilter final : public ReadingFilter {
 public:
  using ReadingFilter::ReadingFilter;

 private:
  void produce() override {
    out.resize(buffer.size());
    out.resize(zrfread(out.data(), 1, out.size(), next.get()));
  }
};

// What the text of both programs has in common.
class TextConverter : public ReadingFilter {
 public:
  TextConverter(const FilterCall& call, Stream inner, CharacterSet set)
      : ReadingFilter(call, std::move(inner)), characters(inward_table(set)) {}

 protected:
  // These two share word 2 with fields of WindowsConverter, so a new field there must avoid bits 8
  // and 16.
  static constexpr StateField started{2, 8};
  static constexpr StateField in_field_code{2, 16};

  // A field shows only its result, which follows its code.
  bool is_in_field_code(int c) {
    if (!state(in_field_code)) return false;
    // The mark that ends the code is swallowed with it, as the answer is still true for that
    // character. Of field_start, a code, field_separator, a 7 and field_end, only the 7 is shown.
    set_state(in_field_code, c != field_separator && c != field_end);
    return true;
  }

  void put_character(int c) {
    if (c == '\t' || c == '\f') put(c);
    if (c == line_break) put('\n');
    if (c == field_start) set_state(in_field_code, true);
    if (c >= ' ') append_translated(characters, c, out);
  }

  const TranslationTable& characters;
};

// A header of 128 bytes, which tells where the text ends, then the text.
class DosConverter final : public TextConverter {
 public:
  DosConverter(const FilterCall& call, Stream inner)
      : TextConverter(call, std::move(inner), CharacterSet::pc) {
    constexpr std::size_t text_end_field = 14;
    std::array<std::uint8_t, 128> header{};
    // The header is taken here so that the first get returns the first character of the text. A
    // text end of 1128 leaves 1000 characters.
    read_bytes(next.get(), header);
    ByteReader in(header, ByteOrder::little);
    in.seek(text_end_field);
    set_state(text_left, in.u32() - std::ssize(header));
  }

 private:
  static constexpr StateField text_left{0, 0, 32};

  void produce() override {
    if (!state(started)) put_layout();
    set_state(started, true);
    // Room is checked first, since a character already taken would be lost if the batch ended
    // there.
    for (int c = 0; has_room() && (c = next_character()) != no_byte;) {
      if (!is_in_field_code(c)) convert(c);
    }
  }

  // Ends the text at the header's limit even if the file goes on. Whatever takes a character of
  // the text must do it here, or the count would be off.
  int next_character() {
    if (state(text_left) == 0) return no_byte;
    set_state(text_left, state(text_left) - 1);
    return get();
  }

  void put_layout() {
    constexpr int tab_interval = 5;
    constexpr int last_stop = 250;
    // One sequence carries all the stops: 5;10;15; and so on up to 250 N.
    put(csi);
    for (int stop = tab_interval; stop < last_stop; stop += tab_interval)
      put(std::to_string(stop) + ';');
    put(std::to_string(last_stop) + " N");
    put_sequence("10$@");
    put_sequence("74$A");
  }

  void convert(int c) {
    if (c == cell_mark) return put(' ');
    if (c == dos_fixed_hyphen) return put_sequence("$I");
    if (c == dos_fixed_space) return put_sequence("$H");
    // A line feed just past the end of the text is not taken; the return then goes to
    // put_character, which prints nothing for it.
    if (c == '\r' && peek() == '\n' && next_character() == '\n') return put(next_line);
    put_character(c);
  }
};

class WindowsConverter final : public TextConverter {
 public:
  WindowsConverter(const FilterCall& call, Stream inner, std::unique_ptr<const Document> document,
                   const LayoutOptions& options)
      : TextConverter(call, std::move(inner), CharacterSet::windows),
        document_(std::move(document)),
        markup_(options) {
    set_state(text_offset, static_cast<std::int64_t>(document_->text_start()));
    set_state(summary_due, !options.skips_summary);
    // No paragraph mark precedes the first paragraph, so its beginning is asked for here.
    set_state(paragraph_due, true);
  }

 private:
  static constexpr StateField text_offset{0, 0, 32};
  // Goes up at a cell mark and back to 0 at a row's end; current_cell takes it over only where a
  // paragraph run starts.
  static constexpr StateField next_cell{1, 0, 8};
  static constexpr StateField current_cell{1, 8, 8};  // The one that the last paragraph run was in.
  static constexpr StateField summary_due{2, 9};
  static constexpr StateField paragraph_due{2, 10};
  static constexpr StateField after_return{2, 11};
  static constexpr StateField tab_due{2, 19};

  void produce() override;
  void put_summary();
  void put_summary_line(std::string_view label, Document::Summary which, int field);
  void take_properties_at(std::size_t offset);
  void put_first_markup(std::size_t offset);
  void put_markup(std::size_t offset, bool begins_paragraph);
  void convert(int c, int following);
  void end_cell();

  std::unique_ptr<const Document> document_;
  Markup markup_;
  PAP paragraph_;
  CHP character_;
};

void WindowsConverter::put_summary_line(std::string_view label, Document::Summary which,
                                        int field) {
  std::string text;
  for (const std::uint8_t c : bytes_of(document_->summary(which)))
    append_translated(characters, c, text);
  put(label);
  // The text is enclosed in sequences, one with the field's number, and captured between zrcfin
  // and zrcfte. An empty text gets neither, only its label and line end.
  if (field != 0 && !text.empty()) {
    put_sequence("v");
    put_sequence(field, "s", text);
    put_sequence("3v");
    zrcfin(api, field);
    capture_text(api, text);
    zrcfte(api);
  } else {
    put(text);
  }
  put(next_line);
}

// Only the lines that have a field are indexed.
void WindowsConverter::put_summary() {
  using enum Document::Summary;
  constexpr std::tuple<const char*, Document::Summary, int> lines[] = {
      {"Author:    ", author, 97},   {"Saved By:  ", saved_by, 0},   {"Title:     ", title, 110},
      {"Subject:   ", subject, 107}, {"Keywords:  ", keywords, 104}, {"Comments:  ", comments, 0}};
  put_sequence("3v");
  for (const auto& [label, which, field] : lines) put_summary_line(label, which, field);
  put(next_line);
  put_sequence("v");
  put_sequence("s");
  // The whole summary is one batch; with this cleared, the next call goes on to the text.
  set_state(summary_due, false);
}

void WindowsConverter::take_properties_at(std::size_t offset) {
  paragraph_ = document_->paragraph_at(offset, state(current_cell), markup_.right_edge());
  // The paragraph must be taken first, since its style supplies the base of the character's
  // properties.
  character_ = document_->character_at(offset, paragraph_);
}

void WindowsConverter::put_first_markup(std::size_t offset) {
  take_properties_at(offset);
  put(markup_.TranslatePAP(nullptr, paragraph_));
  put(Markup::TranslateCHP({}, character_));
  set_state(started, true);
}

void WindowsConverter::put_markup(std::size_t offset, bool begins_paragraph) {
  // The old properties are set aside before take_properties_at overwrites them, as the markup
  // below is the difference between old and new.
  const PAP previous_paragraph = std::move(paragraph_);
  const CHP previous_character = character_;
  if (begins_paragraph) put(Markup::EndParagraph(previous_paragraph));
  // A cell mark belongs to the cell that it ends, so the number changes here and not at the mark.
  // It must change before the properties are looked up, because they depend on the cell.
  if (document_->starts_paragraph_run(offset)) set_state(current_cell, state(next_cell));
  take_properties_at(offset);
  put(markup_.TranslatePAP(&previous_paragraph, paragraph_));
  put(Markup::TranslateCHP(previous_character, character_));
  if (begins_paragraph) put(markup_.BeginParagraph(paragraph_));
  if (state(tab_due)) put('\t');
  set_state(tab_due, false);
}

// In a row of two cells and a mark that ends the row, next_cell goes 0, 1, 2 and back to 0. The
// tab or the new paragraph is only noted here; put_markup writes it later, after the new
// properties.
void WindowsConverter::end_cell() {
  if (paragraph_.ends_row) out.append(2, static_cast<char>(next_line));
  set_state(paragraph_.ends_row ? paragraph_due : tab_due, true);
  set_state(next_cell, paragraph_.ends_row ? 0 : state(next_cell) + 1);
}

void WindowsConverter::convert(int c, int following) {
  const bool follows_return = state(after_return);
  // Cleared ahead of every way out, so a return counts only for the character right after it.
  set_state(after_return, false);
  // The field code is asked about first, so that its end is noticed in hidden text too.
  if (is_in_field_code(c) || character_.hidden) return;
  if (c == cell_mark) return end_cell();
  if (c == windows_fixed_hyphen) return put_sequence("$I");
  if (c == windows_fixed_space) return put_sequence("$H");
  if (c == '\r') return set_state(after_return, true);
  if (c != '\n') return put_character(c);
  // A lone line feed before a cell mark is dropped, since end_cell arranges for the separator.
  if (!follows_return && following == cell_mark) return;
  put(next_line);
  set_state(paragraph_due, true);
}

// A batch ends before a character and its markup, and so begins with the properties of the
// character before.
void WindowsConverter::produce() {
  if (state(summary_due)) return put_summary();
  std::size_t offset = state(text_offset);
  if (offset >= document_->text_end()) return;
  // paragraph_ and character_ are not kept in the state words, so they are looked up again. A
  // batch that stopped before offset 900 goes on from the properties of 899, and a run that starts
  // at 900 then yields its change of markup.
  state(started) ? take_properties_at(offset - 1) : put_first_markup(offset);
  std::size_t next_run = document_->GetNextEvent(offset);
  do {
    const bool begins_paragraph = state(paragraph_due);
    // Cleared before convert, which sets it again if this character ends the paragraph.
    set_state(paragraph_due, false);
    if (begins_paragraph || offset == next_run) put_markup(offset, begins_paragraph);
    // GetNextEvent counts a run that starts at the given offset, so the search must begin one
    // further on or it would find the same run again.
    if (offset == next_run) next_run = document_->GetNextEvent(offset + 1);
    convert(document_->byte_at(offset), document_->byte_at(offset + 1));
    if (begins_paragraph) put(markup_.after_first_character(paragraph_));
  } while (++offset < document_->text_end() && has_room());
  set_state(text_offset, static_cast<std::int64_t>(offset));
}

int open_windows_document(const FilterCall& call, Stream& chain, Version version,
                          const LayoutOptions& options) {
  // This reads the chain to its end; from here on the text comes from the document and not from
  // the layer below.
  auto document = std::make_unique<Document>(read_rest(chain.get()), version);
  const Error error = chain->failed() ? Error::cannot_read : document->read_structure();
  if (error != Error::none) return fail(call.api, error, open_site);
  add_layer<WindowsConverter>(call, chain, std::move(document), options);
  return 0;
}

int open_document(const FilterCall& call, Stream& chain) {
  const auto options = LayoutOptions::parse(call);
  if (!options) return fail(call.api, Error::unsupported, open_site);
  Position start(zrftsize(chain.get()));
  // The zeros make a file of fewer than two bytes match no magic, so it is copied.
  std::array<std::uint8_t, 2> first{};
  if (zrftell(chain.get(), start.data()) != 0) return -1;
  read_bytes(chain.get(), first);
  // The filters need the file from its first byte: the fields of the information block and of the
  // DOS header are counted from there.
  if (zrfseek(chain.get(), start.data()) != 0) return -1;

  const auto magic = platform::load_number(first, ByteOrder::little);
  if (magic == windows_1 || magic == windows_1_later || magic == windows_2) {
    return open_windows_document(call, chain, magic == windows_2 ? Version::two : Version::one,
                                 *options);
  }
  if (magic == dos) {
    add_layer<DosConverter>(call, chain);
  } else {
    add_layer<CopyingFilter>(call, chain);
  }
  return 0;
}

}  // namespace
}  // namespace word

int zrfwwin2(FilterCall& call) {
  // The state fields of the converters lie in words 0, 1 and 2; a field in a further word needs a
  // larger number here.
  constexpr int position_words = 3;
  call.layer.position_words = position_words;
  return 0;
}

int zrfwwop2(const FilterCall& call, Stream& chain) { return word::open_document(call, chain); }

}  // namespace orvex
