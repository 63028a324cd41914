// The vocabulary B-tree: creating and opening it, and reading it as one more dictionary.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/btree/format.h"
#include "engine/store/dictionary/entry.h"
#include "engine/store/sort_buffer.h"
#include "engine/store/text/stop_words.h"

namespace orvex {

/// An open tree. Calls that fail leave the error in the context.
class ZRYHANDLE {
 public:
  /// The only position of a word that has left a document; it hides the dictionary's postings.
  static constexpr std::int32_t removed_position = -1;
  /// To `zrybtupd`, positions from here up are those of a record's old version.
  static constexpr std::int32_t removal_base = 0x40000000;

  ZRYHANDLE(RecordFile file, const TreeHeader& header) : file_(std::move(file)), header_(header) {}

  KeyForm key_form() const { return header_.key_form(); }
  const TreeHeader& header() const { return header_; }
  /// Lets look-ups tell a stop word from an absent one.
  const ZRSTOPSET* stop_set = nullptr;

  /// Keeps writers out, until `unlock` or the close. It waits for one that is at work.
  bool lock_for_reading() const;
  bool unlock() const;

  /// Finds a word, in upper case, in a zone or a higher one, from a document on. With the first
  /// document 0, `zrybtget` then steps from term to term; with any other, from entry to entry.
  Lookup zrybtfnd(ZRDCTENT& entry, std::string_view word, Zone zone,
                  std::int32_t first_document = 0);
  /// Steps on. Gives `absolute_term`, `end` or `failed`.
  NextEntry zrybtget(ZRDCTENT& entry);

  /// Appends the occurrences of the current term, from the current entry on; some may have
  /// `removed_position`. The next `zrybtget` gives the next term.
  bool read_occurrences(std::vector<Occurrence>& occurrences);

  /// Begins on the positions of the entry just given, or else of the next one. Its document; -1
  /// with error 22 at the end of the tree.
  std::int32_t zrybtcid();
  /// The next of those positions, and after them the entry's marker as a negative number.
  std::int32_t zrybtvcc();
  /// The offset of the current leaf, then that of the entry in it or, once `zrybtcid` has begun on
  /// the entry, the bytes of its data read.
  std::array<std::int32_t, 2> zrybtell() const;

  /// Merges a batch from a sort buffer into the tree. An entry replaces that of the same key and
  /// document. Error 13, and no change, when a word has too many positions in one document.
  int zrybtupd(SortedBatch batch);
  /// Empties the tree. The file keeps its length.
  int clear();

  /// Reads a node; error 52 when it is damaged.
  std::optional<TreeNode> zrynird(std::int32_t offset) const;
  std::optional<TreeNode> read_child(const TreeNode& parent, std::size_t index) const;

  /// Closes the file.
  int zryibcls() { return file_.close() ? 0 : -1; }

 private:
  bool lock_for_writing() const;
  bool read_header();
  const TreeEntry& current() const { return leaf_.entries[index_]; }
  bool at_end() const { return leaf_.entries.empty() || current().is_sentinel(); }
  bool move_to(std::size_t index);
  NextEntry deliver(ZRDCTENT& entry);

  RecordFile file_;
  TreeHeader header_;

  TreeNode leaf_;
  std::size_t index_ = 0;
  bool steps_by_term_ = true;
  /// The current entry has been given, but `zrybtcid` has not begun on it.
  bool pending_ = false;
  std::size_t data_read_ = 0;
  std::int64_t position_ = -1;
};

/// Opens a tree with `Open::read` and perhaps `Open::write`. Null on failure.
std::unique_ptr<ZRYHANDLE> zryiobop(ZRAPIH* api, const std::string& path,
                                    OpenFlags flags = Open::read);

struct TreeShape {
  /// 0 or less: the default. It is rounded down to a multiple of 256.
  std::int32_t page_size = 0;
  /// -1 or 0, or 0x80 for two-byte zones.
  std::int32_t flags = 0;
};
enum class Replace : bool { no, yes };

/// Creates an empty tree, and tells in `shape` the page size it took.
int zrbyinit(ZRAPIH* api, Replace replace, const std::string& path, TreeShape& shape);

}  // namespace orvex
