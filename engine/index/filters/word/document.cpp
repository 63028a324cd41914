/*
 * Finds the text, the runs of properties and the summary strings of a Word for Windows file, and
 * answers questions about single offsets. read_structure follows the information block to the
 * style sheet and the bin tables, whose pages fill two sorted lists of runs; find_rows then gives
 * each paragraph run its table row. After that, paragraph_at and character_at look up the run at
 * an offset and lay its exception over a style. The runs hold views into file_, so its bytes must
 * stay in place and unchanged while the document lives.
 */
#include "engine/index/filters/word/document.h"

#include <algorithm>

namespace orvex::word {
namespace {

// The places of the information block's fields. A table's is its offset (4) and its size (2).
constexpr std::size_t flags_field = 10;
constexpr std::size_t text_limits_field = 24;
constexpr std::size_t main_text_length_field = 52;
constexpr std::size_t style_sheet_field = 94;
constexpr std::size_t footnote_references_field = 100;
constexpr std::size_t footnote_texts_field = 106;
constexpr std::size_t character_bins_field = 160;
constexpr std::size_t paragraph_bins_field = 166;
// These lie further on in version 2.0.
constexpr std::size_t associated_strings_field = 268;
constexpr std::size_t character_pages_field = 310;
constexpr std::size_t paragraph_pages_field = 312;

constexpr std::uint16_t fast_saved = 0x0004;
constexpr std::uint16_t encrypted = 0x0100;

constexpr std::size_t page_size = 512;
constexpr std::size_t offset_size = 4;
constexpr std::size_t bin_size = 6;
constexpr std::uint8_t no_exception = 255;

// In version 2.0 the field at 310 moves to 322.
constexpr std::size_t late_field(std::size_t field, Version version) {
  constexpr std::size_t added_in_version_two = 12;
  return field + (version == Version::two ? added_in_version_two : 0);
}

}  // namespace

ByteReader Document::reader_at(std::size_t offset) const {
  ByteReader in(bytes_of(file_), ByteOrder::little);
  in.seek(offset);
  return in;
}

std::optional<ByteView> Document::table_at(std::size_t field) const {
  ByteReader place = reader_at(field);
  ByteReader in = reader_at(place.u32());
  const std::size_t size = place.u16();
  const ByteView table = in.bytes(size);
  // A table of size 0 counts as present wherever its offset leads, but the field itself must be
  // readable.
  return place.ok() && (in.ok() || size == 0) ? std::optional(table) : std::nullopt;
}

Error Document::read_structure() {
  ByteReader limits = reader_at(text_limits_field);
  text_start_ = limits.u32();
  const std::size_t all_text_end = limits.u32();
  const std::size_t file_end = limits.u32();
  if (text_start_ >= all_text_end || all_text_end >= file_end ||
      (reader_at(flags_field).u16() & (fast_saved | encrypted)) != 0) {
    return Error::unsupported;
  }
  // The stated length may reach past the file: with a start of 768, a length of 1000 and a file of
  // 1500 bytes, the text ends at 1500.
  text_end_ = std::min(text_start_ + reader_at(main_text_length_field).u32(), file_.size());

  const auto sheet = table_at(style_sheet_field);
  auto styles = sheet ? ReadStyles(*sheet, version_) : std::nullopt;
  // The footnote tables need only be present; their contents are not used here.
  if (!styles || !table_at(footnote_references_field) || !table_at(footnote_texts_field) ||
      !ReadBinTable(RunKind::character, character_runs_) ||
      !ReadBinTable(RunKind::paragraph, paragraph_runs_)) {
    return Error::cannot_read;
  }
  styles_ = std::move(*styles);
  find_rows();
  return Error::none;
}

// A table may list only the first of its pages; the others then follow the last one listed.
bool Document::ReadBinTable(RunKind kind, std::vector<Run>& runs) const {
  const bool of_characters = kind == RunKind::character;
  const auto table = table_at(of_characters ? character_bins_field : paragraph_bins_field);
  if (!table) return false;
  const std::size_t count_field = of_characters ? character_pages_field : paragraph_pages_field;
  const std::size_t listed = table->size() / bin_size;
  const std::size_t count =
      std::max<std::size_t>(reader_at(late_field(count_field, version_)).u16(), listed);
  ByteReader numbers(*table, ByteOrder::little);
  // The offsets are skipped, as the pages hold their own. A table of 16 bytes lists two pages,
  // whose numbers begin at byte 12.
  numbers.skip((listed + 1) * offset_size);
  for (std::size_t i = 0, page = 0; i < count && listed > 0; ++i) {
    // With five pages, of which 7 and 9 are listed, this reads 7, 9, 10, 11 and 12.
    page = i < listed ? numbers.u16() : page + 1;
    if (!ReadFKP(page, kind, runs)) return false;
  }
  return true;
}

bool Document::ReadFKP(std::size_t page_number, RunKind kind, std::vector<Run>& runs) const {
  const ByteView page = reader_at(page_number * page_size).bytes(page_size);
  if (page.empty()) return false;
  ByteReader in(page, ByteOrder::little);
  // The offsets and places of n runs take 5n + 4 bytes, so a page has space for those of 101 runs
  // at most.
  ByteReader starts(in.bytes((page.back() + 1) * offset_size), ByteOrder::little);
  for (const std::size_t place : in.bytes(page.back())) {
    Run run{starts.u32()};
    // Place 200 puts the length at byte 400 and the exception at byte 401; even place 255 lies
    // inside the page. The length counts words for a paragraph and bytes for characters.
    if (const std::size_t length = page[2 * place]; place != 0 && length != no_exception) {
      const ByteView rest = page.subspan(2 * place + 1);
      run.exception =
          rest.first(std::min(length * (kind == RunKind::paragraph ? 2 : 1), rest.size()));
    }
    // Starts must rise strictly, because run_at and GetNextEvent do binary searches; a run out of
    // order is dropped.
    if (run.start > runs.back().start) runs.push_back(run);
  }
  return in.ok();
}

// A row is described by the paragraph that ends it, which its cells must know beforehand.
void Document::find_rows() {
  // There is one row more than there are row ends, so runs after the last end have a valid index
  // too. If the second of three runs ends a row, they get rows 0, 0 and 1.
  rows_.emplace_back();
  for (Run& run : paragraph_runs_) {
    PAP paragraph;
    ApplyPAPX(paragraph, rows_.back(), run.exception);
    run.row = rows_.size() - 1;
    if (paragraph.ends_row) rows_.emplace_back();
  }
}

const Document::Run& Document::run_at(const std::vector<Run>& runs, std::size_t offset) {
  // The run at offset 0 ensures that one precedes the upper bound. With starts 0, 768 and 800,
  // offset 799 gives the run at 768, and 800 the last one.
  return *std::prev(std::ranges::upper_bound(runs, offset, {}, &Run::start));
}

std::size_t Document::GetNextEvent(std::size_t offset) const {
  std::size_t next = text_end_;
  for (const auto* runs : {&character_runs_, &paragraph_runs_}) {
    const auto run = std::ranges::lower_bound(*runs, offset, {}, &Run::start);
    if (run != runs->end()) next = std::min(next, run->start);
  }
  return next;
}

bool Document::starts_paragraph_run(std::size_t offset) const {
  return run_at(paragraph_runs_, offset).start == offset;
}

PAP Document::paragraph_at(std::size_t offset, std::size_t cell, int right_edge) const {
  const Run& run = run_at(paragraph_runs_, offset);
  // An exception begins with the number of its style; without an exception, style 0 applies.
  PAP paragraph = styles_[run.exception.empty() ? 0 : run.exception.front()].paragraph;
  TAP unused;
  ApplyPAPX(paragraph, unused, run.exception);
  // The row's description was collected by find_rows, so what this run's own exception says of a
  // table is left in unused.
  if (paragraph.in_table && !paragraph.ends_row)
    BuildTable(paragraph, rows_[run.row], cell, right_edge);
  return paragraph;
}

CHP Document::character_at(std::size_t offset, const PAP& paragraph) const {
  return MergeCHP(styles_[paragraph.style].character,
                  character_delta(run_at(character_runs_, offset).exception, version_));
}

// The table is its own size (2), then strings that each follow their length.
std::string_view Document::summary(Summary which) const {
  ByteReader table = reader_at(reader_at(late_field(associated_strings_field, version_)).u32());
  ByteReader strings(table.bytes(std::size_t{table.u16()} - 2));
  // The title is number 2, so two strings are passed over to reach it.
  for (int i = 0; i < static_cast<int>(which); ++i) strings.skip(strings.u8());
  return strings.text(strings.u8());
}

}  // namespace orvex::word
