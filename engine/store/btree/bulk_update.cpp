// Merging a sorted batch into the vocabulary B-tree.
//
// The whole change is worked out in memory first. New pages are written before any node that is in
// use is touched, so a full disk leaves the tree as it was.

#include <algorithm>

#include "engine/store/btree/tree.h"

namespace orvex {
namespace {

constexpr Site allocate_site{466};
constexpr Site insert_site{467};
constexpr Site run_site{469};

/// The entry for one word in one document. Positions of the old version only show that the word was
/// there.
TreeEntry entry_for(std::string_view key, std::span<const Occurrence> occurrences) {
  TreeEntry entry{std::string(key), occurrences.front().document};
  ByteWriter out(entry.positions);
  std::int32_t last = -1;
  for (const auto [document, position] : occurrences) {
    if (position >= ZRYHANDLE::removal_base) break;
    if (position != last) write_varint(out, position - std::exchange(last, position));
  }
  if (entry.positions.empty()) out.u8(0);
  return entry;
}

/// Makes the new entries of a batch.
Error zryneget(SortedBatch batch, std::vector<TreeEntry>& entries) {
  while (const auto run = batch()) {
    auto [key, rest] = *run;
    if (key.find(KeyForm::separator) == key.npos || !std::ranges::is_sorted(rest)) {
      return Error::vocabulary_entry_damaged;
    }
    while (!rest.empty()) {
      const auto end =
          std::ranges::upper_bound(rest, rest.front().document, {}, &Occurrence::document);
      entries.push_back(entry_for(key, {rest.begin(), end}));
      if (entries.back().positions.size() > TreeEntry::most_position_bytes) return Error::too_long;
      rest = {end, rest.end()};
    }
  }
  return Error::none;
}

/// Cuts a node that has outgrown its page into parts of about half a page.
std::vector<TreeNode> zrynlhwr(TreeNode node, std::size_t page_size) {
  const std::size_t count = node.entries.size();
  std::vector<std::size_t> size_from(count + 1);
  for (std::size_t i = count; i-- > 1;) size_from[i] = size_from[i + 1] + node.size_of(i, false);
  const auto size_of_part = [&](std::size_t first, std::size_t end) {
    return TreeNode::header_size + node.size_of(first, true) + size_from[first + 1] -
           size_from[end];
  };

  std::vector<TreeNode> parts;
  for (std::size_t first = 0, end = 0; first < count; first = end) {
    end = size_of_part(first, count) <= page_size ? count : first + 1;
    while (end < count && size_of_part(first, end) < page_size / 2) ++end;
    const auto entries = std::span(node.entries).subspan(first, end - first);
    parts.push_back(
        {.offset = node.offset,
         .next = node.next,
         .level = node.level,
         .entries = {entries.begin(), entries.end()},
         .continues = node.is_leaf() && node.marker_of(end - 1) != tree_marker::last_of_key});
  }
  return parts;
}

class Update {
 public:
  Update(const ZRYHANDLE& tree, const RecordFile& file)
      : tree_(tree), file_(file), header_(tree.header()) {}

  bool merge(std::span<TreeEntry> additions) {
    auto root = tree_.zrynird(TreeHeader::root);
    return root && zrywlsir(*root, additions) && place_root(std::move(*root)) && write();
  }

 private:
  /// Descends from a node, adding the entries that belong below it.
  bool zrywlsir(TreeNode& node, std::span<TreeEntry> additions) {
    if (node.is_leaf()) return zryndeir(node, additions);
    std::vector<TreeEntry> entries;
    for (std::size_t i = 0; i < node.entries.size(); ++i) {
      const TreeEntry& bound = node.entries[i];
      const auto beyond = std::ranges::partition_point(
          additions, [&](const TreeEntry& entry) { return !bound.sorts_before(entry); });
      if (beyond == additions.begin()) {
        entries.push_back(bound);
        continue;
      }
      auto child = tree_.read_child(node, i);
      if (!child || !zrywlsir(*child, {additions.begin(), beyond})) return false;
      if (!place(zrynlhwr(std::move(*child), header_.page_size), bound, entries)) return false;
      additions = {beyond, additions.end()};
    }
    node.entries = std::move(entries);
    return additions.empty() || reject(file_.api(), Error::index_damaged, insert_site);
  }

  /// Inserts entries into a leaf.
  bool zryndeir(TreeNode& leaf, std::span<TreeEntry> additions) {
    // Only more documents of its last key can be added to the end of a sound leaf.
    if (additions.back().key > leaf.entries.back().key)
      return reject(file_.api(), Error::index_damaged, insert_site);
    std::vector<TreeEntry> merged;
    std::ranges::set_union(
        additions, leaf.entries, std::back_inserter(merged),
        [](const TreeEntry& a, const TreeEntry& b) { return a.sorts_before(b); });
    leaf.entries = std::move(merged);
    return true;
  }

  /// Gives the parts of a node after the first their own pages, and appends the parent's entries
  /// for them all. The last part keeps the bound that the node had.
  bool place(std::vector<TreeNode> parts, const TreeEntry& bound, std::vector<TreeEntry>& parent) {
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (!zryndalc(parts[i + 1])) return false;
      parts[i].next = parts[i + 1].offset;
      const TreeEntry& last = parts[i].entries.back();
      // Where a key ends with a leaf, all its later documents must come to that leaf too.
      const bool ends_key = parts[i].is_leaf() && !parts[i].continues;
      parent.push_back({.key = last.key,
                        .document = ends_key ? no_document : last.document,
                        .child = parts[i].offset});
    }
    parent.push_back({.key = bound.key, .document = bound.document, .child = parts.back().offset});
    std::ranges::move(parts, std::back_inserter(nodes_));
    return true;
  }

  /// The root stays where it is. When it splits, all its parts move and it rises by a level.
  bool place_root(TreeNode root) {
    for (;;) {
      auto parts = zrynlhwr(root, header_.page_size);
      if (parts.size() == 1) break;
      root = {.level = static_cast<std::uint16_t>(root.level + 1)};
      if (!zryndalc(parts.front()) ||
          !place(std::move(parts), TreeEntry::sentinel(root.level), root.entries)) {
        return false;
      }
    }
    header_.height = root.level + 1;
    nodes_.push_back(std::move(root));
    return true;
  }

  /// Allocates a page.
  bool zryndalc(TreeNode& node) {
    if (header_.end > largest_offset - header_.page_size)
      return reject(file_.api(), Error::file_too_big, allocate_site);
    node.offset = header_.end;
    header_.end += header_.page_size;
    return true;
  }

  bool write() const {
    const std::int32_t old_end = tree_.header().end;
    const auto write_nodes = [&](bool fresh) {
      return std::ranges::all_of(nodes_, [&](const TreeNode& node) {
        return (node.offset >= old_end) != fresh || file_.write(node.offset, node.encode());
      });
    };
    return write_nodes(true) && (header_.end == old_end || file_.write(0, header_.encode())) &&
           write_nodes(false);
  }

  const ZRYHANDLE& tree_;
  const RecordFile& file_;
  TreeHeader header_;
  /// What is to be written, children before their parents.
  std::vector<TreeNode> nodes_;
};

}  // namespace

int ZRYHANDLE::zrybtupd(SortedBatch batch) {
  std::vector<TreeEntry> additions;
  const Error fault = zryneget(batch, additions);
  if (fault != Error::none) return fail(file_.api(), fault, run_site);
  if (additions.empty()) return 0;
  if (!lock_for_writing()) return -1;
  leaf_ = {};
  FirstFailure steps(file_.api());
  // Another process may have grown the tree since the header was last read.
  steps.check(read_header() && Update(*this, file_).merge(additions) && read_header());
  steps.check(unlock());
  return steps.result();
}

}  // namespace orvex
