/*
 * Turns the header and the nodes of the tree file into bytes and back, and refuses bytes that
 * break the rules of the format. Keys are stored as differences from the entry before, so a node
 * is decoded from its first entry on. Markers are not kept in memory: `marker_of` derives them
 * from neighbouring entries, for `encode` to write and for `decode` to compare with what it read.
 * Node decoding reports no error itself, but returns nothing.
 */
#include "engine/store/btree/format.h"

#include <algorithm>
#include <bit>

namespace orvex {
namespace {

// The magic number is read in this order too, so a file from a machine of the other order fails on
// it.
constexpr ByteOrder native =
    std::endian::native == std::endian::big ? ByteOrder::big : ByteOrder::little;
constexpr std::uint32_t magic = 0x5A525901;
// Three length bytes and the four of the document.
constexpr std::size_t entry_head_size = 7;
constexpr std::size_t link_size = 4;
constexpr std::size_t longest_key = longest_word + 3;

std::size_t shared_bytes(std::string_view a, std::string_view b) {
  return std::ranges::mismatch(a, b).in1 - a.begin();
}

/// Takes an entry's data apart, and returns its marker; 0 when the data is malformed.
std::uint8_t decode_data(ByteView data, TreeEntry& entry) {
  // Malformed data needs no exit of its own: with no marker left the reader fails, and bytes after
  // the marker leave it short of the end. Both give 0, which is no marker, so the comparison in
  // `TreeNode::decode` refuses the node.
  ByteReader in(data);
  while (!in.at_end() && !ZRVARINT::is_marker(in.rest().front())) {
    if (read_varint(in) < 0) return 0;
  }
  entry.positions.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(in.position()));
  const std::uint8_t marker = in.u8();
  if (marker == tree_marker::link) entry.child = in.i32();
  return in.ok() && in.at_end() ? marker : 0;
}

bool is_sound(const TreeEntry& entry, const TreeNode& node, KeyForm form) {
  if (entry.key.size() > longest_key || entry.document < 1) return false;
  // Entries must rise strictly, so a repeated key and document is refused too. The binary search
  // in `zryndscn` relies on this.
  if (!node.entries.empty() && !node.entries.back().sorts_before(entry)) return false;
  if (entry.is_sentinel() || !node.is_leaf()) return true;
  // With at most 245 position bytes, a marker and a link, the data takes up to 250 bytes and fits
  // its one-byte length.
  return entry.key.size() > form.key_overhead() && !entry.positions.empty() &&
         entry.positions.size() <= TreeEntry::most_position_bytes;
}

}  // namespace

Error TreeHeader::decode(ByteView bytes, TreeHeader& header) {
  ByteReader in(bytes, native);
  if (in.u32() != magic) return Error::wrong_tree_file;
  header.end = in.i32();
  const std::int32_t stored_root = in.u16();
  header.page_size = in.u16();
  header.height = in.u16();
  header.wide_zones = (in.u16() & KeyForm::wide_zones_bit) != 0;
  // The page size is checked before it divides, so a stored 0 is refused and never reaches the
  // remainder. With pages of 4864 bytes, a new tree ends at 4096 + 4864 = 8960.
  const bool sound = stored_root == root && header.page_size >= smallest_page &&
                     header.end > root && (header.end - root) % header.page_size == 0;
  return sound ? Error::none : Error::index_damaged;
}

Bytes TreeHeader::encode() const {
  Bytes bytes;
  ByteWriter out(bytes, native);
  out.u32(magic);
  out.i32(end);
  out.u16(root);
  out.u16(static_cast<std::uint16_t>(page_size));
  out.u16(height);
  out.u16(wide_zones ? KeyForm::wide_zones_bit : 0);
  return bytes;
}

// Both keys begin with 0xFF, and strings compare as unsigned bytes, so they sort behind ordinary
// words.
TreeEntry TreeEntry::sentinel(int level) {
  return {level == 0 ? "\xFF\x01\xFF\xFF" : "\xFF", no_document};
}

// The result depends on the next entry and on `continues`, so inserting or removing an entry can
// change the marker, and the size, of the one before it.
std::uint8_t TreeNode::marker_of(std::size_t index) const {
  const bool last = index + 1 == entries.size();
  if (!is_leaf() || (last && continues)) return tree_marker::link;
  return !last && entries[index + 1].key == entries[index].key ? tree_marker::same_key
                                                               : tree_marker::last_of_key;
}

// Index 0 must be asked with `as_first`, since there is no entry before it. An entry with a
// five-byte key equal to the previous one and one position byte takes 7 + 0 + 1 + 1 = 9 bytes, but
// 14 as the first of a node.
std::size_t TreeNode::size_of(std::size_t index, bool as_first) const {
  const TreeEntry& entry = entries[index];
  const std::size_t shared = as_first ? 0 : shared_bytes(entry.key, entries[index - 1].key);
  const std::size_t marker_size = 1 + (marker_of(index) == tree_marker::link ? link_size : 0);
  return entry_head_size + entry.key.size() - shared + entry.positions.size() + marker_size;
}

std::size_t TreeNode::zryndscn(std::string_view key, std::int32_t document) const {
  const auto below = [&](const TreeEntry& entry) { return entry.sorts_before(key, document); };
  return std::ranges::partition_point(entries, below) - entries.begin();
}

std::optional<TreeNode> TreeNode::decode(ByteView page, std::int32_t offset, KeyForm form) {
  ByteReader head(page, native);
  TreeNode node{.offset = head.i32()};
  head.skip(link_size);
  node.next = head.i32();
  node.level = head.u16();
  const std::size_t used = head.u16();
  const std::size_t count = head.u16();
  const std::size_t first = head.u16();
  // Refusing a count of 0 lets callers use the first and last entry of a decoded node unchecked.
  if (!head.ok() || node.offset != offset || used > page.size() || count == 0) return std::nullopt;

  // Bytes past the used part may remain from a longer version of the node, so the reader must not
  // reach them.
  ByteReader in(page.first(used));
  in.seek(first);
  std::vector<std::uint8_t> markers;
  for (std::string key; node.entries.size() < count;) {
    TreeEntry entry{.place = static_cast<std::uint16_t>(in.position())};
    const std::size_t shared = in.u8();
    const std::size_t rest = in.u8();
    const std::size_t data_size = in.u8();
    entry.document = in.i32();
    // For the first entry `key` is empty, so it can share nothing.
    if (shared > key.size()) return std::nullopt;
    entry.key = key.erase(shared).append(in.text(rest));
    markers.push_back(decode_data(in.bytes(data_size), entry));
    if (!in.ok() || !is_sound(entry, node, form)) return std::nullopt;
    node.entries.push_back(std::move(entry));
  }
  // Must be set before the loop, because `marker_of` looks at it for the last entry.
  node.continues = node.is_leaf() && markers.back() == tree_marker::link;
  for (std::size_t i = 0; i < count; ++i) {
    if (markers[i] != node.marker_of(i)) return std::nullopt;
  }
  return in.at_end() ? std::optional(std::move(node)) : std::nullopt;
}

Bytes TreeNode::encode() const {
  Bytes body;
  ByteWriter out(body);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TreeEntry& entry = entries[i];
    const std::size_t shared = i == 0 ? 0 : shared_bytes(entry.key, entries[i - 1].key);
    const std::size_t rest = entry.key.size() - shared;
    // The third length is what remains of the entry's size without its head and key: positions,
    // marker and link.
    for (const auto length : {shared, rest, size_of(i, i == 0) - entry_head_size - rest})
      out.u8(length);
    out.i32(entry.document);
    out.text(std::string_view(entry.key).substr(shared));
    out.bytes(entry.positions);
    out.u8(marker_of(i));
    // A leaf's link names an entry, not a page: with the next leaf at 5120 it is 5140.
    if (marker_of(i) == tree_marker::link)
      out.i32(is_leaf() ? next + std::int32_t{header_size} : entry.child);
  }

  Bytes page;
  ByteWriter head(page, native);
  for (const std::int32_t number : {offset, 0, next}) head.i32(number);
  // The used size counts the 20 header bytes as well.
  for (const auto number :
       {std::size_t{level}, header_size + body.size(), entries.size(), header_size}) {
    head.u16(number);
  }
  head.bytes(body);
  return page;
}

}  // namespace orvex
