/*
 * Index headers, directory entries and data blocks are turned into their stored bytes and back
 * here, without any file access. Decoding a data block drops deleted segments, so their room
 * counts as free and they vanish when the block is next encoded. The magic alone ignores the
 * chosen byte order.
 */
#include "engine/base/objects/block_format.h"

#include <algorithm>
#include <bit>

namespace orvex::ZRMFFILE {
namespace {

// Rounded up to a multiple of 4: 5 data bytes take 12 + 5 = 17, stored as 20.
std::size_t length_of(const Segment& segment) {
  return (Segment::header_size + segment.data.size() + 3) & ~std::size_t{3};
}

}  // namespace

ByteOrder native_order() {
  return std::endian::native == std::endian::big ? ByteOrder::big : ByteOrder::little;
}

DirectoryEntry DirectoryEntry::decode(ByteReader& in) {
  // The braces guarantee that the reads happen from left to right; a call with parentheses would
  // not.
  return {in.u32(), in.u32(), in.u16(), in.u16(), in.u16(), in.u8(), in.u8()};
}

void DirectoryEntry::encode(ByteWriter& out) const {
  out.u32(time);
  out.u32(size);
  out.u16(first_block);
  out.u16(record_size);
  out.u16(link);
  out.u8(type);
  out.u8(writers);
}

IndexHeader IndexHeader::decode(const Block& block, ByteOrder order) {
  ByteReader in(block, order);
  return {ByteReader(in.bytes(2), native_order()).u16(), in.u16(), in.u16(), in.u16()};
}

Bytes IndexHeader::encode(ByteOrder order) const {
  Bytes bytes;
  ByteWriter(bytes, native_order()).u16(magic);
  ByteWriter out(bytes, order);
  out.u16(version);
  out.u16(next);
  out.u16(count);
  // Adds the 8 unused bytes as zeros.
  bytes.resize(encoded_size);
  return bytes;
}

Segment* DataBlock::segment_of(int object) {
  const auto found = std::ranges::find(segments, object, &Segment::object);
  return found == segments.end() ? nullptr : &*found;
}

std::size_t DataBlock::free_bytes() const {
  std::size_t used = header_size;
  for (const Segment& segment : segments) used += length_of(segment);
  // The limit keeps the unsigned difference from wrapping: an overfull block has no room. An empty
  // one has 1016 bytes.
  return block_size - std::min(used, block_size);
}

std::optional<DataBlock> DataBlock::decode(const Block& block, ByteOrder order) {
  ByteReader in(block, order);
  const int count = in.u16();
  in.seek(header_size);
  DataBlock decoded;
  for (int i = 0; i < count; ++i) {
    const std::size_t start = in.position();
    const std::uint16_t object = in.u16();
    const std::size_t length = in.u16();
    const BlockNumber next = in.u16();
    const std::size_t data_bytes = in.u16();
    const std::uint32_t first_record = in.u32();
    const ByteView data = in.bytes(data_bytes);
    // Goes by the stored length, which includes the padding. A length that leads out of the block
    // shows in `ok()`.
    in.seek(start + length);
    if (!in.ok() || length < Segment::header_size + data_bytes || length % 4 != 0) {
      return std::nullopt;
    }
    if (object == deleted_object) continue;
    decoded.segments.push_back({object, next, first_record, Bytes(data.begin(), data.end())});
  }
  return decoded;
}

Bytes DataBlock::encode(ByteOrder order) const {
  Bytes bytes;
  bytes.reserve(block_size);
  ByteWriter out(bytes, order);
  out.u16(segments.size());
  out.u16(block_size - free_bytes());
  bytes.resize(header_size);
  for (const Segment& segment : segments) {
    out.u16(segment.object);
    out.u16(length_of(segment));
    out.u16(segment.next);
    out.u16(segment.data.size());
    out.u32(segment.first_record);
    out.padded_text(text_of(segment.data), length_of(segment) - Segment::header_size);
  }
  // Fills up with zeros, but would also cut off what is too long, so the segments together must
  // fit the block.
  bytes.resize(block_size);
  return bytes;
}

}  // namespace orvex::ZRMFFILE
