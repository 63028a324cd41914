/*
 * Reads a style sheet and works out the full properties of each of its 256 codes. StyleSheet::read
 * must come first: it sorts the table entries and base codes by style code and refuses a sheet
 * whose sizes disagree. StyleSheet::resolve then builds every style on top of its base,
 * recursively and once per code. A code without a name starts from style 0 and gets built-in
 * changes from StandardStyle instead.
 */
#include "engine/index/filters/word/styles.h"

#include <bitset>

namespace orvex::word {
namespace {

constexpr std::size_t style_count = std::tuple_size_v<Styles>;
constexpr std::size_t null_style = 222;  // Also the first standard style.
constexpr std::size_t most_standard_styles = style_count - null_style;
// An entry of this length has no bytes after it and leaves the style's view empty.
constexpr std::uint8_t absent = 255;

// The built-in styles, by their codes.
constexpr int first_contents_level = 232;  // Deeper levels have lower codes.
constexpr int last_contents_level = 225;
constexpr int first_index_level = 239;
constexpr int footer = 242;
constexpr int header = 243;
constexpr int last_heading = 246;
constexpr int normal_indent = 255;

struct Heading {
  int left_indent;
  CHP delta;
};
constexpr CHP italic{.italic = true};
constexpr CHP bold{.bold = true};
constexpr CHP underlined{.underlined = true, .sets_underline = true};
constexpr CHP bold_underlined{.bold = true, .underlined = true, .sets_underline = true};
// Indexed from code 246 up, so the deepest heading comes first and code 254 is the last entry. An
// indent of 0 stands for space before the paragraph instead.
constexpr Heading headings[] = {{720, italic},     {720, italic},        {720, italic},
                                {720, underlined}, {720, bold},          {360, underlined},
                                {360, bold},       {0, bold_underlined}, {0, bold_underlined}};

void StandardStyle(int code, Style& style) {
  constexpr int half_inch = 720;
  PAP& paragraph = style.paragraph;
  if (code >= last_contents_level && code <= first_contents_level) {
    paragraph.left_indent = (first_contents_level - code) * half_inch;
    paragraph.right_indent = half_inch;
    paragraph.tabs = {{8280, 0}, {8640, 0}};
  } else if (code > first_contents_level && code <= first_index_level) {
    paragraph.left_indent = (first_index_level - code) * half_inch / 2;
  } else if (code > first_index_level && code < footer) {
    // Codes 240 and 241 drop even what they took over from style 0.
    style = {};
  } else if (code == footer || code == header) {
    paragraph.tabs = {{4320, 0}, {8640, 0}};
  } else if (code == normal_indent) {
    paragraph.left_indent = half_inch;
  } else if (code >= last_heading) {
    // At most 254 - 246 = 8, the last index, because the branch for 255 is tested earlier.
    const Heading& heading = headings[code - last_heading];
    if (heading.left_indent != 0) paragraph.left_indent = heading.left_indent;
    if (heading.left_indent == 0) paragraph.has_space_before = true;
    // The delta inverts, so a bold heading over a bold style 0 comes out not bold.
    style.character = MergeCHP(style.character, heading.delta);
  }
}

class StyleSheet {
 public:
  StyleSheet(ByteView bytes, Version version) : in_(bytes, ByteOrder::little), version_(version) {}

  bool read() {
    standard_count_ = in_.u16();
    // With at most 34 standard styles, the codes counted from 222 stay below 256. The count also
    // has to be known before code_at can place any table entry.
    if (standard_count_ > most_standard_styles) return false;
    if (!read_table(names_) || !read_table(characters_) || !read_table(paragraphs_)) return false;
    const std::size_t count = in_.u16();
    for (std::size_t i = 0; i < count; ++i) {
      const auto code = code_at(i);
      if (!code) return false;
      in_.skip(1);
      bases_[*code] = in_.u8();
    }
    // A byte left over is as much a failure as one too few.
    return in_.ok() && in_.at_end();
  }

  Styles resolve() {
    for (std::size_t code = 0; code < style_count; ++code) GetStyle(code);
    return std::move(styles_);
  }

 private:
  using Table = std::array<ByteView, style_count>;

  // With one standard style, place 0 is code 222, place 1 is code 0 and place 2 is code 1. Codes
  // from 222 up are out of reach for the second group.
  std::optional<std::size_t> code_at(std::size_t place) const {
    if (place < standard_count_) return null_style + place;
    return place - standard_count_ < null_style ? std::optional(place - standard_count_)
                                                : std::nullopt;
  }

  bool read_table(Table& table) {
    // The size counts its own two bytes: 0800 leaves six, enough for three names of one letter.
    ByteReader entries(in_.bytes(std::size_t{in_.u16()} - 2));
    for (std::size_t i = 0; !entries.at_end(); ++i) {
      const auto code = code_at(i);
      if (!code) return false;
      const std::uint8_t length = entries.u8();
      if (length != absent) table[*code] = entries.bytes(length);
    }
    return in_.ok() && entries.ok();
  }

  // A chain of bases that loops finds the style that it comes back to still without properties.
  const Style& GetStyle(std::size_t code) {
    if (visited_[code] || code == null_style) return styles_[code];
    // Marked before the base is looked up, which also limits the recursion to one visit per code.
    visited_.set(code);
    Style style;
    if (names_[code].empty()) {
      style = GetStyle(0);
      StandardStyle(static_cast<int>(code), style);
    } else {
      // Row codes in a style's exception need a target, but a style keeps no row.
      TAP unused;
      style = GetStyle(bases_[code]);
      ApplyPAPX(style.paragraph, unused, paragraphs_[code]);
      style.character = MergeCHP(style.character, character_delta(characters_[code], version_));
    }
    // Set last, since the copy of the base brought the base's code along.
    style.paragraph.style = static_cast<std::uint8_t>(code);
    return styles_[code] = std::move(style);
  }

  ByteReader in_;
  Version version_;
  std::size_t standard_count_ = 0;
  Table names_;
  Table characters_;
  Table paragraphs_;
  // A style that the list of bases does not reach is based on style 0.
  std::array<std::uint8_t, style_count> bases_{};
  std::bitset<style_count> visited_;
  Styles styles_;
};

}  // namespace

std::optional<Styles> ReadStyles(ByteView sheet, Version version) {
  StyleSheet reader(sheet, version);
  return reader.read() ? std::optional(reader.resolve()) : std::nullopt;
}

}  // namespace orvex::word
