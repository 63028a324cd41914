// The index-time network: cuts text into words, follows its markup, and hands each word with its
// zones and position to a sink.
//
// Positions count the characters of words and the punctuation between them, but no white space.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/stream.h"
#include "engine/store/occurrence.h"
#include "engine/store/text/position_marks.h"
#include "engine/store/text/stop_words.h"

namespace orvex {

class DocumentScanner {
 public:
  /// The set must hold its tables. It and the sink must outlive the scanner.
  DocumentScanner(const ZRSTOPSET& set, Zone highest_zone, WordSink& sink);

  struct Field {
    Zone zone = zones::text;
    std::int32_t document = 0;
    /// The position of the field's first character, not counting `base`.
    std::int32_t start = 0;
    /// Added to every position and numeric value.
    std::int32_t base = 0;
    /// Null: marks are passed over.
    PositionMarks* marks = nullptr;
  };

  /// Starts a field, with the modes that emit plain words.
  void zriatfdi(const Field& field);

  /// Runs the network over a stream; modes and position carry over from the stream before. Returns
  /// 0 at the end of the input, -1 when the sink fails or the positions run out (error 13).
  int zriatnet(ZRFILE& text);

  /// The positions that the field has taken up.
  std::int64_t length() const { return position_ - field_.start; }
  /// Did the markup end the input early?
  bool stopped() const { return stopped_; }

 private:
  struct Character {
    int byte = no_byte;
    CharClass type = CharClass::end_of_input;
  };
  struct Modes {
    bool emit_words = true;
    bool emit_values = false;
    bool literal = false;
    /// What a character adds to the position: 1, or 0 in text that is not counted.
    int increment = 1;
  };

  /// What a byte means where there is neither markup nor a joiner.
  struct PlainByte {
    bool is_letter = false;
    bool ends_word = false;
    /// It is no part of any word, and takes up `width` positions.
    bool is_gap = false;
    std::uint8_t width = 0;
  };

  PlainByte plain_meaning(int byte) const;
  void make_plain_tables();
  void scan_plain_text();

  void advance();
  void advance_carefully();
  Character read_character();
  void use_classes(const ClassTable& classes);

  void scan_token();
  void scan_word();
  void scan_literal_word();
  bool joins(bool (*continues)(CharClass));
  bool joins_anything();
  void pass_lone_character(Character character);
  void pass_sequences();
  void pass_soft_break();

  void begin_word();
  void take_run(CharClass type);
  void append(int byte);
  void zrivcndo();
  void emit_value(std::string_view word);
  void send(std::string_view word, std::int64_t position);

  // The markup is interpreted in document_markup.cpp.
  void read_sequence();
  void read_escape_sequence();
  void read_control_sequence();
  CharClass zricfseq();
  CharClass interpret_special_character();
  void zricfact();
  void select_zones();
  void set_mode(int parameter);
  std::vector<std::int32_t> parameter_values() const;

  const ZRSTOPSET& set_;
  const ZRIVMTAB& tables_;
  const Zone highest_zone_;
  WordSink& sink_;

  Field field_;
  Modes modes_;
  std::vector<Zone> zones_;
  std::int64_t position_ = 0;
  bool stopped_ = false;
  bool failed_ = false;

  ZRFILE* text_ = nullptr;
  Character current_;
  /// The full table, or the control table while text is hidden.
  const ClassTable* classes_ = nullptr;
  /// The same, with `ignored` for each byte that changes the meaning of its neighbours.
  ClassTable plain_classes_{};
  std::array<PlainByte, 256> plain_bytes_;
  /// The folded byte of each plain letter, and 0 for every other byte: one look-up a letter.
  ByteTable plain_letters_{};
  /// For each plain gap, 1 + its width; 0 for every other byte.
  ByteTable plain_gaps_{};
  /// Are the ASCII letters plain letters, folded to upper case?
  bool folds_ascii_ = false;

  std::array<char, longest_word> word_{};
  std::size_t word_length_ = 0;
  std::int64_t word_start_ = 0;
  /// Joiners that are part of the word only if more of the word follows.
  std::vector<Character> joiners_;

  std::string parameters_;
  std::string intermediates_;
};

}  // namespace orvex
