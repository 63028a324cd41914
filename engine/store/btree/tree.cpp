/*
 * Creates and opens tree files and reads the tree through one cursor, made of a leaf in memory and
 * an index into it. `zrybtfnd` descends from the root and places the cursor; `zrybtget`,
 * `zrybtcid` and `zrybtvcc` go on from there, following the chain of leaves. They share that
 * cursor, so a new look-up ends whatever reading was under way. A failed step empties the leaf,
 * which then counts as the end of the tree.
 */
#include "engine/store/btree/tree.h"

#include <algorithm>

#include "engine/base/file_attributes.h"

namespace orvex {
namespace {

constexpr Site create_site{43};
constexpr Site document_site{458};
constexpr Site step_site{461};
constexpr Site position_site{463};
constexpr Site open_site{465};
constexpr Site node_site{470};

/// Writes an empty tree over whatever the file holds.
bool zrbyrest(const RecordFile& file, std::int32_t page_size, bool wide_zones) {
  // `clear` uses this on a filled tree. If it stops between the two writes, the root is already an
  // empty leaf while the header still has the old, larger `end`, so no page in use lies beyond it.
  Bytes head = TreeHeader{.page_size = page_size, .wide_zones = wide_zones}.encode();
  head.resize(TreeHeader::root);
  Bytes leaf = TreeNode{.entries = {TreeEntry::sentinel(0)}}.encode();
  leaf.resize(page_size);
  // The root first: an old root must never be left pointing past the new end.
  return file.write(TreeHeader::root, leaf) && file.write(0, head) && file.sync();
}

bool read_header_of(const RecordFile& file, TreeHeader& header) {
  std::array<std::uint8_t, TreeHeader::size> bytes{};
  if (!file.read_exactly(0, bytes)) return false;
  const Error fault = TreeHeader::decode(bytes, header);
  if (fault != Error::none) zreserr(file.api(), fault, open_site);
  return fault == Error::none;
}

/// Keys only ever rise, so a chain that leads back is noticed. A leaf that wrongly promises more of
/// its last key would make readers take another word's documents for that key's.
bool can_follow(const TreeNode& leaf, const TreeNode& next) {
  const TreeEntry& last = leaf.entries.back();
  const TreeEntry& first = next.entries.front();
  return next.is_leaf() && last.sorts_before(first) && leaf.continues == (last.key == first.key);
}

/// Processes can share the tree only where the file system has locks.
bool can_be_locked(const RecordFile& file) {
  if (file.lock(0) && file.unlock(0)) return true;
  // Read first, since `zreserr` sets the error anew.
  const bool refused = zregerr(file.api()) == Error::locked;
  zreserr(file.api(), refused ? Error::catalog_held : Error::system_call, create_site);
  return false;
}

}  // namespace

// The shape is checked before the file is opened, because opening truncates it: a bad argument
// leaves an existing tree untouched.
int zrbyinit(ZRAPIH* api, Replace replace, const std::string& path, TreeShape& shape) {
  ZRFATTR attributes;
  if (replace == Replace::no && zrufgatr(api, path, no_slot, {}, attributes) == 0) {
    return fail(api, Error::exists, create_site);
  }
  if (shape.page_size <= 0) shape.page_size = TreeHeader::default_page_size;
  const bool wide_zones = shape.flags == KeyForm::wide_zones_bit;
  if (shape.page_size < TreeHeader::smallest_page || shape.page_size > TreeHeader::largest_page ||
      (!wide_zones && shape.flags != 0 && shape.flags != -1)) {
    return fail(api, Error::bad_argument, create_site);
  }
  // 5000 becomes 4864. The smallest page is itself a multiple of 256, so rounding cannot go below
  // it.
  shape.page_size -= shape.page_size % TreeHeader::page_unit;

  auto file = RecordFile::open(api, path, Open::write | Open::truncate | Open::close_on_exec);
  if (!file) return fail(api, Error::cannot_open_for_writing, create_site);
  if (zrbyrest(file, shape.page_size, wide_zones) && can_be_locked(file) && file.close()) return 0;
  // Deleting the unfinished file may fail in its turn; the caller should see the error that came
  // first.
  const ErrorKeeper keeper(api);
  zrrfdel(api, path);
  return -1;
}

// Reading is added to any flags, since the header is read here and writers need the nodes as well.
std::unique_ptr<ZRYHANDLE> zryiobop(ZRAPIH* api, const std::string& path, OpenFlags flags) {
  auto file =
      RecordFile::open(api, path, flags | Open::read | Open::close_on_exec | Open::lock_reads);
  if (!file) {
    zreserr(api, flags.has(Open::write) ? Error::tree_unwritable : Error::tree_unreadable,
            open_site);
    return nullptr;
  }
  TreeHeader header;
  return read_header_of(file, header) ? std::make_unique<ZRYHANDLE>(std::move(file), header)
                                      : nullptr;
}

bool ZRYHANDLE::lock_for_reading() const {
  return zrrflock(file_.api(), file_.slot(), Io::lock_and_wait | Io::shared | Io::whole_file) == 0;
}

bool ZRYHANDLE::lock_for_writing() const {
  return zrrflock(file_.api(), file_.slot(), Io::lock_and_wait | Io::whole_file) == 0;
}

bool ZRYHANDLE::unlock() const {
  return zrrflock(file_.api(), file_.slot(), Io::unlock | Io::whole_file) == 0;
}

bool ZRYHANDLE::read_header() { return read_header_of(file_, header_); }

// The unlocking is tried even when the writing failed. The leaf in memory is dropped because its
// entries are no longer in the tree.
int ZRYHANDLE::clear() {
  FirstFailure steps(file_.api());
  steps.check(lock_for_writing() && zrbyrest(file_, header_.page_size, header_.wide_zones));
  steps.check(unlock());
  leaf_ = {};
  return steps.result();
}

std::optional<TreeNode> ZRYHANDLE::zrynird(std::int32_t offset) const {
  Bytes page(header_.page_size);
  // An offset inside the header block is not read at all: the empty page fails to decode and gives
  // `index_damaged`. A short read is accepted as long as it covers the used part of the node. A
  // failed read returns without that error.
  const int count = offset >= TreeHeader::root ? file_.read(offset, page) : 0;
  if (count < 0) return std::nullopt;
  auto node = TreeNode::decode(ByteView(page).first(count), offset, key_form());
  if (!node) zreserr(file_.api(), Error::index_damaged, node_site);
  return node;
}

std::optional<TreeNode> ZRYHANDLE::read_child(const TreeNode& parent, std::size_t index) const {
  auto child = zrynird(parent.entries[index].child);
  // Levels must fall by exactly one, so a damaged link that leads back up cannot make the descent
  // go round for ever.
  if (!child || child->level + 1 == parent.level) return child;
  zreserr(file_.api(), Error::index_damaged, node_site);
  return std::nullopt;
}

/// Makes an entry of the leaf current; the one past its last is the first of the next leaf.
bool ZRYHANDLE::move_to(std::size_t index) {
  index_ = index;
  if (index < leaf_.entries.size()) return true;
  auto next = zrynird(leaf_.next);
  const bool sound = next && can_follow(leaf_, *next);
  if (next && !sound) zreserr(file_.api(), Error::index_damaged, step_site);
  leaf_ = sound ? std::move(*next) : TreeNode{};
  index_ = 0;
  return sound;
}

NextEntry ZRYHANDLE::deliver(ZRDCTENT& entry) {
  // Tells `zrybtcid` to begin on this entry instead of stepping past it.
  pending_ = !at_end();
  if (at_end()) {
    entry.set_to_end();
    return NextEntry::end;
  }
  const Term term = key_form().term_of_key(current().key);
  entry = {.word = std::string(term.word),
           .zone = term.zone,
           .offset = leaf_.offset + current().place,
           .document = current().document};
  return NextEntry::absolute_term;
}

Lookup ZRYHANDLE::zrybtfnd(ZRDCTENT& entry, std::string_view word, Zone zone,
                           std::int32_t first_document) {
  // Copied because `word` may point into `entry`, which `deliver` overwrites before the comparison
  // below.
  const std::string sought(word);
  const std::string key =
      key_form().key_of({sought, std::clamp(zone, zones::lowest, key_form().highest_zone())});
  // In an interior node, a key above all entries belongs to the last child, so the index is
  // capped. In a leaf without a sentinel it may be one past the end, which `move_to` takes as the
  // first entry of the next leaf.
  const auto place_in = [&](const TreeNode& node) {
    const std::size_t index = node.zryndscn(key, first_document);
    const bool may_pass_end = node.is_leaf() && !node.entries.back().is_sentinel();
    return may_pass_end ? index : std::min(index, node.entries.size() - 1);
  };
  leaf_ = {};
  steps_by_term_ = first_document == 0;
  auto node = zrynird(TreeHeader::root);
  while (node && !node->is_leaf()) node = read_child(*node, place_in(*node));
  if (!node) return Lookup::failed;
  leaf_ = std::move(*node);
  // After a split that its writer did not finish, the entry lies further along the leaves.
  do {
    // The first entry of the next leaf may still be too low, and then that leaf is searched in
    // turn. Keys rise from leaf to leaf, so the loop comes to an end.
    if (!move_to(place_in(leaf_))) return Lookup::failed;
  } while (!at_end() && current().sorts_before(key, first_document));

  if (deliver(entry) != NextEntry::end && entry.word.starts_with(sought)) {
    // The zone is not compared: asking for a word in zone 3 finds it in zone 7 if that is its next
    // one.
    return entry.word == sought ? Lookup::found : Lookup::prefix;
  }
  return stop_set && zruswis(*stop_set, sought) ? Lookup::stop_word : Lookup::absent;
}

NextEntry ZRYHANDLE::zrybtget(ZRDCTENT& entry) {
  if (at_end()) return deliver(entry);
  // Copied, since `move_to` may replace the leaf that holds the key.
  const std::string left = current().key;
  do {
    if (!move_to(index_ + 1)) return NextEntry::failed;
  } while (steps_by_term_ && current().key == left);
  return deliver(entry);
}

std::int32_t ZRYHANDLE::zrybtcid() {
  // The first call after a look-up stays on the entry given, later ones step on. The sentinel is
  // never stepped past.
  if (!std::exchange(pending_, false) && !at_end() && !move_to(index_ + 1)) return -1;
  if (at_end()) return fail(file_.api(), Error::end_of_data, document_site);
  data_read_ = 0;
  // Stored numbers are steps from the position before, starting at -1: a first 1 means position 0,
  // and a single 0 means `removed_position`.
  position_ = -1;
  return current().document;
}

std::int32_t ZRYHANDLE::zrybtvcc() {
  // Once the marker has been given, `data_read_` is one more than the position bytes, and a
  // further call fails.
  if (at_end() || data_read_ > current().positions.size()) {
    return fail(file_.api(), Error::end_of_data, position_site);
  }
  ByteReader in(ByteView(current().positions).subspan(data_read_));
  if (in.at_end()) {
    ++data_read_;
    // As a signed byte, 0xFE gives -2, 0xFC gives -4 and 0xFB gives -5, all below
    // `removed_position`.
    return static_cast<std::int8_t>(leaf_.marker_of(index_));
  }
  // Summed in 64 bits and capped, so that large steps in a damaged file do not overflow.
  position_ = std::min<std::int64_t>(position_ + read_varint(in), highest_position);
  data_read_ += in.position();
  return static_cast<std::int32_t>(position_);
}

bool ZRYHANDLE::read_occurrences(std::vector<Occurrence>& occurrences) {
  pending_ = true;
  // Goes on through -2 and -5, which promise more of the same key here or in the next leaf, and
  // stops at -4. The cursor then stands on the term's last entry.
  for (std::int32_t value = 0; value != static_cast<std::int8_t>(tree_marker::last_of_key);) {
    const std::int32_t document = zrybtcid();
    if (document < 0) return false;
    while ((value = zrybtvcc()) >= removed_position) occurrences.push_back({document, value});
  }
  return true;
}

std::array<std::int32_t, 2> ZRYHANDLE::zrybtell() const {
  if (leaf_.entries.empty()) return {};
  return {leaf_.offset, pending_ ? current().place : static_cast<std::int32_t>(data_read_)};
}

}  // namespace orvex
