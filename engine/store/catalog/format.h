// The two files of a catalog. All numbers are big-endian; w is the link width, 2 to 4 bytes.
//
// The data file is a header, then slots numbered from 1:
//
//    0  CF, then CF (EF: the single-file form)     26  4  date of the last check pass
//    2  1  format version                          30  2  always 60
//    3  1  flags                                   32  2  most fields of a record
//    4  2  header size                             34 32  word characters, a bit each
//    6  2  index entry size, 2w                    66  2  node size of the vocabulary B-tree
//    8  2  slot size                               68  6  three words for the capture of fields
//   10  2  slots per record                        74  4  first slot of the catalog's own record
//   12  4  first free slot                         78     FF up to the header's end, but for
//   16  4  records (single-file form only)        254  1  0 while a process is in update mode
//   20  6  first field position, range, field gap
//
//   slot:  data | owner (w bytes; 0: free) | next slot (w bytes; 0: the last)
//
// The index file has one entry for each record id; entry 0 starts with DF DF.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/record_file.h"
#include "engine/store/catalog/record.h"

namespace orvex {

using SlotNumber = std::uint32_t;

enum class CatalogFlag : std::uint16_t {
  job_unfinished = 0x01,
  shared_mode = 0x02,          ///< Index entries are read one at a time, each under its own lock.
  numbered_by_filters = 0x04,  ///< A document's number is the digits that end its filter list.
  long_records = 0x08,
  has_documents = 0x20,
  tree_keys = 0x40,  ///< Sort keys take the form of the vocabulary B-tree.
  wide_field_ids = 0x80,
  // Of an open catalog only.
  held_elsewhere = 0x100,
  rewrite_in_place = 0x200,
  update_mode = 0x400,
  single_file = 0x1000,
};
AVERIN_FLAG_BITS(CatalogFlag);

/// Bytes of the data file that processes lock, or read, to keep out of each other's way.
namespace catalog_byte {
inline constexpr Offset change_lock = 0;
inline constexpr Offset opening_lock = 2;
inline constexpr Offset own_record_lock = 253;
inline constexpr Offset update_marker = 254;
inline constexpr Offset index_job_lock = 255;
}  // namespace catalog_byte

inline constexpr std::uint8_t current_catalog_format = 6;
inline constexpr std::uint8_t broken_catalog_format = 255;
inline constexpr std::uint8_t marker_updating = 0x00;
inline constexpr std::uint8_t marker_idle = 0xFF;
inline constexpr std::uint8_t index_magic = 0xDF;
inline constexpr std::size_t largest_catalog_header = 256;
/// The owner of the slots of the catalog's own record. Wide links allow a record with this id too.
inline constexpr RecordId own_record_id = 65535;

/// The header of the data file. The defaults are those of a new catalog.
struct ZRCATINFO {
  /// The bytes that `encode` gives and `decode` reads, from the start of the file.
  static constexpr std::size_t encoded_size = 78;

  bool single_file = false;
  std::uint8_t format = current_catalog_format;
  Flags<CatalogFlag> flags = CatalogFlag::long_records;
  std::uint16_t header_size = largest_catalog_header;
  std::uint16_t entry_size = 8;
  std::uint16_t slot_size = 128;
  std::uint16_t slots_per_record = 256;
  SlotNumber free_head = 0;
  std::uint32_t single_file_records = 0;
  std::uint16_t first_field_position = 0;
  std::uint16_t range = 1024;
  std::uint16_t field_gap = 16;
  std::uint32_t check_date = 0;
  std::uint16_t count_word = 60;
  std::uint16_t most_fields = 253;
  std::array<std::uint8_t, 32> word_characters{};
  std::uint16_t tree_node_size = 0;
  std::array<std::uint16_t, 3> capture_words{};
  SlotNumber own_record_slot = 0;
  /// The data bytes of the longest chain; not stored.
  std::size_t most_record_data = 0;

  /// Nothing when the bytes are not those of a catalog of this form.
  static std::optional<ZRCATINFO> decode(ByteView bytes, bool single_file);
  Bytes encode() const;
  /// Whether the sizes describe a file that can exist.
  bool is_sound() const;
  friend bool operator==(const ZRCATINFO&, const ZRCATINFO&) = default;

  std::size_t link_width() const { return entry_size / 2; }
  std::size_t slot_data_size() const { return slot_size - entry_size; }
  std::size_t field_id_width() const { return flags.has(CatalogFlag::wide_field_ids) ? 2 : 1; }
  unsigned hash_bits() const { return link_width() == 2 ? 9 : 16; }
  std::uint64_t largest_link() const { return (std::uint64_t{1} << 8 * link_width()) - 1; }
  Offset slot_offset(SlotNumber slot) const { return header_size + (Offset{slot} - 1) * slot_size; }
};

/// An index entry:
///
///   first slot   w bytes   0: the record has no slots
///   status word  w bytes   key hash in the top bits, record status below
struct IndexEntry {
  SlotNumber first_slot = 0;
  std::uint16_t key_hash = 0;
  StatusBits status = free_status;

  static IndexEntry decode(ByteView bytes, const ZRCATINFO& info);
  /// Status bits that the word has no room for are left out.
  void encode(ByteSpan bytes, const ZRCATINFO& info) const;
};

/// The hash of a look-up key, as index entries hold it. The key's first byte has no part in it.
std::uint16_t zrchash(std::string_view key, unsigned bits);
/// The same of the key that `name` followed by `filters` makes, without joining them.
std::uint16_t zrchash(std::string_view name, std::string_view filters, unsigned bits);

/// Creates an empty catalog. It fails with `exists` rather than replace one, and an interruption
/// leaves no data file.
int create_catalog(ZRAPIH* api, const std::string& data_path, const std::string& index_path,
                   const ZRCATINFO& shape = {});

}  // namespace orvex
