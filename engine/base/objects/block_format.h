// The blocks of a multi-object file, `ZRMFFILE`. Numbers are big-endian, or in the machine's order
// when the opener says so.
//
// An index block, chained from block 0:
//
//   magic 0x4D31 (always in the writer's order)   version 3   next index block   index blocks
//   8 unused bytes
//   63 directory entries of 16 bytes; object n has entry n mod 63 of the (n div 63)-th block
//
// A data block:
//
//   segments   bytes in use   flags   unused            16 bits each
//   then each segment:
//     object   length (a multiple of 4)   next block   data bytes     16 bits each
//     number of its first record (0 in a byte stream)                 32 bits
//     data
//
// A block holds at most one segment of an object, and no record is split between segments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/context.h"

namespace orvex::ZRMFFILE {

inline constexpr std::size_t block_size = 1024;
using Block = std::array<std::uint8_t, block_size>;
using BlockNumber = std::uint16_t;
inline constexpr std::size_t most_blocks = 65536;

inline constexpr std::uint16_t deleted_object = 0xFFFF;

struct DirectoryEntry {
  static constexpr std::size_t encoded_size = 16;
  static constexpr std::uint16_t name_list_bit = 0x8000;

  std::uint32_t time = 0;
  std::uint32_t size = 0;
  BlockNumber first_block = 0;    ///< 0: no data.
  std::uint16_t record_size = 0;  ///< 0: a byte stream.
  std::uint16_t link = 0;         ///< The creator's own word, and `name_list_bit`.
  std::uint8_t type = 0;          ///< 0: the entry is free.
  std::uint8_t writers = 0;

  bool is_name_list() const { return (link & name_list_bit) != 0; }
  static DirectoryEntry decode(ByteReader& in);
  void encode(ByteWriter& out) const;
};

struct IndexHeader {
  static constexpr std::size_t encoded_size = 16;
  static constexpr std::size_t entries = 63;
  static constexpr std::uint16_t current_version = 3;

  std::uint16_t magic = 0x4D31;
  std::uint16_t version = current_version;
  BlockNumber next = 0;
  std::uint16_t count = 1;

  static IndexHeader decode(const Block& block, ByteOrder order);
  Bytes encode(ByteOrder order) const;
};

struct Segment {
  static constexpr std::size_t header_size = 12;

  std::uint16_t object = 0;
  BlockNumber next = 0;
  std::uint32_t first_record = 0;
  Bytes data;
};

struct DataBlock {
  static constexpr std::size_t header_size = 8;
  static constexpr std::size_t most_data = block_size - header_size - Segment::header_size;

  std::vector<Segment> segments;

  Segment* segment_of(int object);
  std::size_t free_bytes() const;

  /// Leaves out the segments of deleted objects. Nothing when a segment does not fit.
  static std::optional<DataBlock> decode(const Block& block, ByteOrder order);
  Bytes encode(ByteOrder order) const;
};

/// The order of a file that is opened as native.
ByteOrder native_order();

}  // namespace orvex::ZRMFFILE
