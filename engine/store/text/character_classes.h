// Character classes: the tables that tell both text machines how to cut text into words.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/context.h"

namespace orvex {

using ByteTable = std::array<std::uint8_t, 256>;

/// The numbers are stored in dictionaries.
enum class CharClass : std::uint8_t {
  ignored = 0,
  letter = 1,
  digit = 2,
  word_joiner = 4,
  number_joiner = 5,
  hyphen = 6,
  format_effector = 7,
  control_function = 8,
  soft_break = 9,
  introducer = 10,
  pending_action = 11,
  accent = 12,
  blank = 13,
  white_space = 14,
  truncation = 16,
  lone_word = 17,
  graphic = 18,
  any_joiner = 19,
  operator_open = 20,
  operator_close = 21,
  optional_ending = 22,
  number_range = 23,
  wildcard = 24,
  term_end = 25,
  end_of_input = 127,
};

/// The highest class that a table or a list holds: the end of input is only ever met in reading.
inline constexpr CharClass highest_class = CharClass::term_end;

using ClassTable = std::array<CharClass, 256>;

/// A set of classes that remembers the order in which it was written.
class ClassList {
 public:
  ClassList() = default;
  explicit ClassList(std::string_view stored) {
    for (const char number : stored) add(static_cast<CharClass>(number));
  }

  void add(CharClass member) {
    stored_ += static_cast<char>(member);
    members_.set(static_cast<std::size_t>(member));
  }
  bool contains(CharClass candidate) const { return members_[static_cast<std::size_t>(candidate)]; }
  /// One class number a byte.
  const std::string& stored() const { return stored_; }

 private:
  std::string stored_;
  std::bitset<256> members_;
};

/// The table set of a text machine.
struct ZRIVMTAB {
  ClassTable classes{};
  /// Classes of the control bytes only: read through this table, plain text vanishes.
  ClassTable control_classes{};
  ByteTable folding{};
  /// Non-zero for the catalog fields whose words are not indexed.
  ByteTable excluded_fields{};

  /// Characters that take up a position but belong to no word.
  ClassList punctuation;
  /// Characters that are a word by themselves.
  ClassList lone_words;
  /// Characters that separate the terms of a query.
  ClassList delimiters;
  /// Characters that begin or continue a term of a query.
  ClassList term_characters;
  /// Characters of a word in literal mode.
  ClassList literal_characters;

  /// The decimal mark, then the separators that may stand between the digits of a value.
  std::string number_separators;

  /// The lists in the order in which a dictionary stores them.
  static constexpr std::array lists = {&ZRIVMTAB::punctuation, &ZRIVMTAB::lone_words,
                                       &ZRIVMTAB::delimiters, &ZRIVMTAB::term_characters,
                                       &ZRIVMTAB::literal_characters};

  bool excludes_field(unsigned id) const {
    return id < excluded_fields.size() && excluded_fields[id];
  }
};

/// A line of a stop file that replaces the default members of a class.
struct ClassOverride {
  std::string name;
  std::string members;
};

/// Builds the tables from the built-in definitions and the overrides. With `keep_accents`, accents
/// stay inside words. A contradictory or malformed override is error 12.
std::optional<ZRIVMTAB> zruccini(ZRAPIH* api, const std::vector<ClassOverride>& overrides,
                                 bool keep_accents);

/// Validates a class name: 0 when it is one, else -1.
int zrvalcc(std::string_view name);

/// Marks in `map` the numbers and ranges (such as "3 236-254") of a list; else error 12.
int zrunxfmp(ZRAPIH* api, std::string_view list, ByteTable& map);

enum class CharacterType : std::uint8_t {
  upper = 0x01,
  lower = 0x02,
  digit = 0x04,
  white_space = 0x08,
  control = 0x10,
  hex_letter = 0x20,
  punctuation = 0x40,
  blank = 0x80,
};
AVERIN_FLAG_BITS(CharacterType);

/// The ASCII type of each byte, indexed by the byte plus one; entry 0 is the end of input.
extern const std::array<Flags<CharacterType>, 257> zrnccls;

/// The built-in case-folding table, which `zricntab` points to afterwards.
const ByteTable& zricnini();
extern const ByteTable* zricntab;

}  // namespace orvex
