// The file of the vocabulary B-tree, which holds the words of records written since the dictionary
// was built: a header block, then one page for each node. The root is always the first.
//
// The numbers of the header and of node headers are in the machine's own byte order, which the
// magic number tells; those inside entries are big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/record_file.h"
#include "engine/store/key_form.h"

namespace orvex {

// The header, followed by zero bytes up to the root:
//
//   0  4  "ZRY" 0x01 as a number     8  2  offset of the root    12  2  height
//   4  4  offset of the next page   10  2  page size             14  2  0x80: two-byte zones
struct TreeHeader {
  static constexpr std::size_t size = 16;
  static constexpr std::int32_t root = 4096;
  static constexpr std::int32_t default_page_size = 4096;
  static constexpr std::int32_t smallest_page = 1024;
  static constexpr std::int32_t largest_page = 65280;
  static constexpr std::int32_t page_unit = 256;

  std::int32_t page_size = default_page_size;
  bool wide_zones = false;
  std::int32_t end = root + page_size;
  std::uint16_t height = 1;

  KeyForm key_form() const {
    return KeyForm(KeyForm::zone_last_bit | (wide_zones ? KeyForm::wide_zones_bit : 0));
  }

  /// Error 69 for a file of another kind or byte order, 52 for impossible sizes.
  static Error decode(ByteView bytes, TreeHeader& header);
  Bytes encode() const;
};

/// The markers that end the data of an entry.
namespace tree_marker {
/// The next entry has the same key.
inline constexpr std::uint8_t same_key = 0xFE;
inline constexpr std::uint8_t last_of_key = 0xFC;
/// Followed by an offset: of the next leaf's first entry, which has the same key, or of a child.
inline constexpr std::uint8_t link = 0xFB;
}  // namespace tree_marker

// An entry:
//
//   1 byte   key bytes shared with the entry before      4 bytes  document
//   1 byte   length of the rest of the key               ...      the rest of the key
//   1 byte   length of the data                          ...      the data, ending in a marker
//
// In a leaf it stands for one word in one zone of one document. In an interior node it has the
// largest key and document below its child.
struct TreeEntry {
  static constexpr std::size_t most_position_bytes = 245;

  std::string key;
  std::int32_t document = 0;
  /// As in the postings file; a single 0 says that the word has left the document.
  Bytes positions{};
  std::int32_t child = 0;
  /// Set by decoding: where in its node the entry begins.
  std::uint16_t place = 0;

  bool is_sentinel() const { return key.starts_with(KeyForm::end_mark); }
  bool sorts_before(std::string_view other_key, std::int32_t other_document) const {
    return key != other_key ? key < other_key : document < other_document;
  }
  bool sorts_before(const TreeEntry& other) const {
    return sorts_before(other.key, other.document);
  }

  /// The entry that ends the last node of a level.
  static TreeEntry sentinel(int level);
};

// A node, of which only the used part is written:
//
//   0  4  own offset    8  4  next node of the level   14  2  bytes used   18  2  first entry: 20
//   4  4  zero         12  2  level; 0 for a leaf      16  2  entries      20     the entries
struct TreeNode {
  static constexpr std::size_t header_size = 20;

  std::int32_t offset = TreeHeader::root;
  std::int32_t next = 0;
  std::uint16_t level = 0;
  std::vector<TreeEntry> entries{};
  /// Of a leaf: the key of its last entry goes on in the next leaf.
  bool continues = false;

  bool is_leaf() const { return level == 0; }
  /// The marker that ends an entry's data.
  std::uint8_t marker_of(std::size_t index) const;
  /// The bytes that an entry takes where it stands, or as the first of a node.
  std::size_t size_of(std::size_t index, bool as_first) const;
  /// The first entry that is not below a key and document; `entries.size()` when all are.
  std::size_t zryndscn(std::string_view key, std::int32_t document) const;

  /// Nothing when the page is damaged, or is not the node at `offset`.
  static std::optional<TreeNode> decode(ByteView page, std::int32_t offset, KeyForm form);
  Bytes encode() const;
};

}  // namespace orvex
