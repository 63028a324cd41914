// The numbers of the information items. They travel to remote servers.
#pragma once

#include <array>
#include <cstdint>

namespace orvex {

/// Those marked * can be set.
enum class Item : std::int32_t {
  highest_record = 1,
  entry_size = 2,
  word_characters = 3,  ///< * A `ByteMap`.
  job_unfinished = 4,   ///< * An index job is under way or was interrupted.
  has_documents = 5,
  index_lock = 6,        ///< * Get: another process holds it. Set: take (1) or release (0) it.
  rewrite_in_place = 7,  ///< *
  most_record_data = 8,
  catalog_bytes = 9,
  long_records = 10,  ///< * Records may grow past the catalog's limits.
  header_size = 16,
  ZRCFLAGS = 32,   ///< `CatalogFlag` bits.
  ZRCCHKDAT = 64,  ///< * When the last check pass completed.
  count_word = 128,
  slot_count = 129,
  update_mode = 130,  ///< * Set only.
  wide_field_ids = 131,
  searchable = 200,
  ZRBYNDSZ = 201,  ///< * The vocabulary B-tree's node size; set only while 0.
  has_tree = 202,
  writable = 203,
  node = 204,                ///< A text.
  ZRBAOPT = 206,             ///< The option "a".
  document_directory = 207,  ///< A text.
  member_count = 209,
  remote = 210,
  capture_word_d = 211,  ///< * This and the next two steer the capture of fields.
  capture_word_e = 212,  ///< *
  capture_word_f = 213,  ///< *
  shared_mode = 256,     ///< *
  ZRCMAXFLDS = 512,      ///< * The most fields of a record.
  slot_size = 1024,
  slots_per_record = 2048,
  ZRCCATFMT = 4096,  ///< * The catalog's format version.
  field_gap = 0x2000,
  ZRCVRRNG = 0x4000,
  first_field_position = 0x8000,
};

/// Non-zero for each byte value that belongs to the set.
using ByteMap = std::array<std::uint8_t, 256>;

}  // namespace orvex
