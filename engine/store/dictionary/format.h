// The dictionary file: every term once, in key order, with its counts and the place of its
// postings.
//
//   tables block   the header, then the stop words and character classes of the index
//   block index    where in the term blocks to start looking for a term
//   term blocks    the terms, front-coded
//
// All numbers are big-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/record_file.h"
#include "engine/store/key_form.h"
#include "engine/store/text/stop_words.h"

namespace orvex {

enum class DictionaryFlag : std::uint8_t {
  largest_count = 0x02,  ///< Terms also carry their most occurrences in one document.
  counts = 0x10,
  being_updated = 0x20,
  zone_last = KeyForm::zone_last_bit,
  wide_zones = KeyForm::wide_zones_bit,
};
AVERIN_FLAG_BITS(DictionaryFlag);

/// Every flag that a dictionary is written with, or marked with.
inline constexpr Flags<DictionaryFlag> stored_dictionary_flags =
    DictionaryFlag::largest_count | DictionaryFlag::counts | DictionaryFlag::being_updated |
    DictionaryFlag::zone_last | DictionaryFlag::wide_zones;

// The header, with sizes in units of 256 bytes:
//
//   0  zero       2  index area size   4  flags (from version 3)              6  tables block size
//   1  version    3  block size        5  used part of the index (from 4)     7  zero
struct DictionaryHeader {
  static constexpr std::size_t size = 8;
  static constexpr std::size_t unit = 256;
  static constexpr std::uint8_t current_version = 7;
  static constexpr std::uint8_t first_version_with_flags = 3;
  static constexpr std::uint8_t first_version_with_tables = 4;
  static constexpr std::uint8_t first_version_with_index_numbers = 6;

  std::uint8_t version = current_version;
  std::size_t index_size = 4096;
  std::size_t block_size = 1024;
  Flags<DictionaryFlag> flags;
  std::size_t used_index_size = 0;
  std::size_t tables_size = 0;

  KeyForm key_form() const { return KeyForm(flags.word()); }
  /// Whether the terms are stored in the form of the collection's keys, which its catalog gives.
  /// A dictionary too old for flags is taken at its word.
  bool has_key_form(KeyForm catalog) const {
    return version < first_version_with_flags || key_form() == catalog;
  }
  Offset first_block() const { return static_cast<Offset>(tables_size + index_size); }

  /// Nothing when the header is damaged, which a flag that no dictionary is stored with shows too.
  static std::optional<DictionaryHeader> decode(ByteView bytes);
  Bytes encode() const;
};

// The tables block:
//
//      0  header                      524  case folding          1038  L, bytes of stop words
//      8  time of the stop file       780  excluded fields       1040  A, bytes of class lists
//     12  classes                    1036  number of stop words
//    268  control classes
//   1042  the stop words (L), the five class lists (A), the number separators, the OPT value, the
//         stop file's name and its filter list: each text ended by a zero byte

/// Nothing when the block is damaged, or holds other tables than the class builder makes. The set
/// still lacks its hash.
std::optional<ZRSTOPSET> decode_tables_block(ByteView block);
/// The block for a set that holds its tables, sized to go with the header's index area. The
/// header's place in it is still to be filled.
Bytes encode_tables_block(const ZRSTOPSET& set, const DictionaryHeader& header);

// The block index:
//
//   4 bytes   documents in the collection, or 0; negative while an update is under way
//   4 bytes   length of the longest document, or 0
//   then for each range of term blocks but the last:
//   6 bytes   the start of the range's last term, without a trailing zone, padded with zero bytes
//   2 bytes   the range's length
//   then 0xFF to the end
//
// Below version 6 the first eight bytes repeat the header.
struct BlockIndex {
  static constexpr std::size_t slot_size = 8;
  static constexpr std::size_t longest_range = 0xFFFF;
  using Prefix = std::array<char, 6>;

  struct Range {
    Prefix last;
    /// Counted from the first term block.
    Offset end;
  };

  std::int32_t documents = 0;
  std::int32_t longest_document = 0;
  std::vector<Range> ranges;
  bool being_updated = false;

  /// What stands for a term in the index.
  static Prefix prefix_of(Term term, KeyForm form);
  /// An area that is cut short is taken as far as it goes.
  static BlockIndex decode(ByteView area, const DictionaryHeader& header);
  Bytes encode(const DictionaryHeader& header) const;
};

// An entry of a term block:
//
//   1 byte     bytes shared with the term before; plus 120 when the offset below is absolute
//   1 byte     length of the rest of the term
//   ...        the rest
//   ZRVARINT   offset of the postings, less that of the term before; or the byte 253 alone, for a
//              stop word
//   ZRVARINT   documents                          } with the flag for counts
//   ZRVARINT   occurrences less documents         }
//   ZRVARINT   most occurrences in one document   with the flag for that as well
//
// The first entry of each block is absolute, so that reading can begin there.
namespace term_entry {
inline constexpr int absolute = 120;
inline constexpr int highest_first_byte = 126;
inline constexpr int most_shared = 119;
inline constexpr std::size_t longest_term = 252;
inline constexpr std::uint8_t no_postings = 253;
}  // namespace term_entry

}  // namespace orvex
