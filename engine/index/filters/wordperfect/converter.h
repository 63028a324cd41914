// What the converters of the two WordPerfect code sets have in common.
#pragma once

#include <string_view>
#include <vector>

#include "engine/index/filters/layers.h"
#include "engine/index/filters/layout_options.h"

namespace orvex::wordperfect {

/// The zones of a summary's fields. The subject and the author are also captured under theirs.
inline constexpr int author_field = 97;
inline constexpr int typist_field = 98;
inline constexpr int subject_field = 107;

class Converter : public ReadingFilter {
 public:
  Converter(const FilterCall& call, Stream inner, const LayoutOptions& options);

 protected:
  static constexpr StateField line_ended{1, 8};
  static constexpr StateField in_summary{1, 9};
  static constexpr StateField in_note{1, 10};
  static constexpr StateField started{1, 11};
  static constexpr StateField in_columns{1, 12};
  static constexpr StateField in_frame{1, 13};  ///< Other than the summary's.
  static constexpr StateField capturing{1, 17};
  static constexpr StateField left_margin{1, 24, 8};
  static constexpr StateField summary_field{2, 8, 4};

  /// Writes what comes between the first tab stops and the first code.
  virtual void begin() = 0;
  /// Converts the next code. False at the end of the input.
  virtual bool step() = 0;

  /// Text, line and page ends, and the single-byte codes that both sets read alike.
  void convert_common(int code);
  /// Text of the document, which goes to the field being captured too.
  void put_text(std::string_view text);
  void put_line_end();
  void put_soft_line_end();
  void put_margin(int column);
  void put_right_margin();
  /// A column of 0 leaves its place in the list empty.
  void put_tab_stops(const std::vector<int>& columns);
  void put_indent();
  void put_note_end();

  /// A frame is two lines of "=", with "| " before each line between them.
  void open_frame();
  void close_frame();
  /// Labels are shown but not indexed.
  void begin_label() { put_sequence("3v"); }
  void end_label() { put_sequence("v"); }
  void put_zone(int zone) { put_sequence(zone, "s"); }
  void begin_capture(int field);
  void end_capture();

  const LayoutOptions options;

 private:
  void produce() final;
  void put_soft_return();
  bool is_framed() const { return state(in_summary) || state(in_frame); }
};

/// Put the converter on a chain that stands at the start of a headerless (4.x) document, or after
/// the first four bytes of one with the 5.x prefix.
void add_headerless_converter(const FilterCall& call, Stream& chain, const LayoutOptions& options);
void add_prefixed_converter(const FilterCall& call, Stream& chain, const LayoutOptions& options);

/// A character of one of the 5.x character sets, in the internal set.
std::string extended_character(int set, int code);

}  // namespace orvex::wordperfect
