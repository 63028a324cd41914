/*
 * Turns the coded property changes of a document into plain records. ApplyPAPX walks a paragraph
 * exception code by code and offers each whole operand first to the paragraph, then to the row.
 * Character exceptions take two steps: character_delta expands the bytes by a layout chosen by
 * version, and MergeCHP folds the delta into a target. BuildTable needs the row's finished
 * boundaries, merges and gap.
 */
#include "engine/index/filters/word/properties.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orvex::word {
namespace {

constexpr std::size_t most_tabs = 50;
constexpr std::size_t most_cells = 32;
constexpr std::size_t property_list_start = 7;

enum Property {
  list_end = 0,
  justification = 5,
  tab_change = 15,
  right_indent = 16,
  left_indent = 17,
  nested_indent = 18,
  first_line_indent = 19,
  space_before = 21,
  space_after = 22,
  in_table = 24,
  row_end = 25,
  row_left_edge = 147,
  cell_gap = 148,
  old_row_definition = 152,
  row_definition = 154,
  row_shading = 155,
};

// Operand lengths in bytes; a code not listed takes one. Codes that change nothing here need a
// length too, or the walk could not step past them.
constexpr auto operand_sizes = [] {
  std::array<std::uint8_t, 256> sizes{};
  sizes.fill(1);
  const auto set = [&](std::uint8_t size, std::initializer_list<int> codes) {
    for (const int code : codes) sizes[code] = size;
  };
  set(0, {52, 58});
  set(2, {16, 17, 18, 19, 20, 21, 22, 26, 27, 28, 29, 36, 45, 47, 48, 49, 68, 71, 96, 97, 98, 99});
  set(2, {115, 116, 119, 120, 129, 130, 131, 132, 135, 136, 139, 140, 141, 142, 143, 144, 145});
  set(2, {146, 147, 148, 153, 159, 161, 162});
  set(3, {70});
  set(4, {30, 31, 32, 33, 34, 35, 38, 39, 40, 41, 42, 43, 158, 160, 164});
  set(5, {157, 163});
  set(9, {78});
  set(13, {95});
  return sizes;
}();

// Tab changes carry a byte count and the three row codes a 16-bit one; the count is not part of
// the result. So 0F 05 00 01 A005 00 gives the five bytes after 05.
ByteView take_operand(ByteReader& list, int code) {
  if (code == tab_change) return list.bytes(list.u8());
  if (code == old_row_definition || code == row_definition || code == row_shading) {
    return list.bytes(list.u16());
  }
  return list.bytes(operand_sizes[code]);
}

// A count and the positions to delete; a count, the positions to add, and their descriptors.
void SetTabs(PAP& paragraph, ByteReader& in) {
  const int deleted = in.u8();
  // In a table, a change that deletes nothing replaces the stops instead of adding to them.
  if (deleted == 0 && paragraph.in_table) paragraph.tabs.clear();
  for (int i = 0; i < deleted && in.ok(); ++i) paragraph.tabs.erase(in.i16());
  // Positions and descriptors lie in two runs, so a second reader walks the positions in step with
  // the descriptors. 02 A005 3011 00 00 sets stops at 1440 and 4400.
  ByteReader positions(in.bytes(2 * std::size_t{in.u8()}), ByteOrder::little);
  while (!positions.at_end()) paragraph.tabs[positions.i16()] = in.u8();
  while (paragraph.tabs.size() > most_tabs) paragraph.tabs.erase(std::prev(paragraph.tabs.end()));
}

// A count, the boundaries, then for each cell a merge word and four borders. It may end early.
void define_row(TAP& row, ByteReader& in) {
  constexpr std::size_t borders_size = 8;
  constexpr int merge_bits = 0x03;
  const std::size_t cells = in.u8();
  row.boundaries.resize(cells + 1);
  row.merges.resize(std::min(cells, most_cells));
  // Boundaries beyond the cap are read too, because the merge words start behind the last of them;
  // the next resize drops the surplus.
  for (int& boundary : row.boundaries) boundary = in.i16();
  row.boundaries.resize(row.merges.size() + 1);
  for (TAP::Merge& merge : row.merges) {
    merge = static_cast<TAP::Merge>(in.u16() & merge_bits);
    in.skip(borders_size);
  }
}

void apply_to_row(TAP& row, int code, ByteReader& operand) {
  if (code == old_row_definition || code == row_definition) define_row(row, operand);
  if (code == row_left_edge) row.boundaries.front() = operand.i16();
  if (code != cell_gap) return;
  const int old_gap = std::exchange(row.gap, operand.i16());
  // Keeps edge plus gap, where the first cell's text starts, in place: a gap going from 0 to 108
  // moves an edge of 0 to -108. A later row definition overwrites the edge.
  row.boundaries.front() += old_gap - row.gap;
}

void apply_to_paragraph(PAP& paragraph, int code, ByteReader& operand) {
  if (code == justification) paragraph.justification = static_cast<Justification>(operand.u8());
  if (code == tab_change) SetTabs(paragraph, operand);
  if (code == right_indent) paragraph.right_indent = operand.i16();
  if (code == left_indent) paragraph.left_indent = operand.i16();
  if (code == nested_indent) {
    paragraph.left_indent = static_cast<std::int16_t>(paragraph.left_indent + operand.i16());
  }
  if (code == first_line_indent) paragraph.first_line_indent = operand.i16();
  if (code == space_before) paragraph.has_space_before = operand.u16() != 0;
  if (code == space_after) paragraph.has_space_after = operand.u16() != 0;
  if (code == in_table) paragraph.in_table = operand.u8() != 0;
  if (code == row_end) paragraph.ends_row = operand.u8() != 0;
}

struct Bits {
  std::size_t byte;
  std::uint8_t mask;
};

struct CharacterLayout {
  Bits bold, italic, struck_through, hidden, underline_kind, sets_underline;
};

constexpr CharacterLayout version_one_layout{{0, 0x01}, {0, 0x02}, {0, 0x04},
                                             {0, 0x80}, {7, 0x70}, {1, 0x20}};
constexpr CharacterLayout version_two_layout{{0, 0x01}, {0, 0x02}, {1, 0x04},
                                             {0, 0x80}, {9, 0xE0}, {2, 0x08}};

}  // namespace

// An operand that runs past the end only ends the list: real files have such.
void ApplyPAPX(PAP& paragraph, TAP& row, ByteView exception) {
  ByteReader list(exception, ByteOrder::little);
  list.skip(property_list_start);
  for (int code = list.u8(); code != list_end; code = list.u8()) {
    ByteReader operand(take_operand(list, code), ByteOrder::little);
    // Tested before use, so a clipped operand changes nothing while earlier changes stay. In 05 03
    // 26 0000 the justification holds, though code 0x26 lacks two of its four bytes.
    if (!list.ok()) return;
    // Both calls share one operand reader, which works because no code is handled by both.
    apply_to_paragraph(paragraph, code, operand);
    apply_to_row(row, code, operand);
  }
}

CHP character_delta(ByteView exception, Version version) {
  const CharacterLayout& layout = version == Version::two ? version_two_layout : version_one_layout;
  // An exception may be short; a flag in a byte it lacks counts as unset.
  const auto has = [&](Bits bits) {
    return bits.byte < exception.size() && (exception[bits.byte] & bits.mask) != 0;
  };
  return {has(layout.bold),   has(layout.italic),         has(layout.struck_through),
          has(layout.hidden), has(layout.underline_kind), has(layout.sets_underline)};
}

CHP MergeCHP(CHP target, const CHP& delta) {
  target.bold ^= delta.bold;
  target.italic ^= delta.italic;
  target.struck_through ^= delta.struck_through;
  target.hidden ^= delta.hidden;
  if (delta.sets_underline) target.underlined = delta.underlined;
  return target;
}

void BuildTable(PAP& paragraph, const TAP& row, std::size_t cell, int right_edge) {
  const std::size_t cells = row.merges.size();
  if (cell >= cells) return;
  const auto boundary = [&](std::size_t i) {
    // A negative left edge shifts the whole row to start at 0: -108, 2000, 4000 become 0, 2108,
    // 4108. A positive edge stays.
    return row.boundaries[i] - std::min(row.boundaries.front(), 0);
  };
  // A cell merged into its predecessors starts where their group starts; the first cell of a
  // group, handled below, reaches to the group's end.
  std::size_t first = cell;
  while (first > 0 && row.merges[first] == TAP::Merge::into_previous) --first;
  std::size_t end = cell + 1;
  if (row.merges[cell] == TAP::Merge::first) {
    while (end < cells && row.merges[end] == TAP::Merge::into_previous) ++end;
  }
  // With a gap of 108 and the shifted boundaries 0, 2108, 4108, cell 1 gets a left indent of 2216
  // and a right indent of right_edge - 4000.
  paragraph.left_indent = boundary(first) + row.gap;
  paragraph.right_indent = right_edge + row.gap - boundary(end);
  paragraph.tabs.clear();
  for (std::size_t i = 0; i < cells; ++i) paragraph.tabs[boundary(i) + row.gap] = 0;
}

}  // namespace orvex::word
