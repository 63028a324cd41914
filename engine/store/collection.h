// Open collections: one with files of its own, a set of such, or one on a remote server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/handles.h"
#include "engine/store/catalog/state.h"
#include "engine/store/configuration.h"
#include "engine/store/upper_layers.h"

namespace orvex {

class ZRNFB;
class ZRDTD;

enum class BookFlag : std::uint16_t {
  open = 0x001,
  searchable = 0x002,
  has_dictionary = 0x004,
  has_tree = 0x008,
  accents = 0x010,  ///< The configuration's option "a".
  remote = 0x020,
  plain_names = 0x080,  ///< Mode letter "n": names go to a server in the internal character set.
  set = 0x100,
  has_documents = 0x200,
  long_records = 0x400,
};
AVERIN_FLAG_BITS(BookFlag);

enum class BookMode : std::uint16_t { read = 0x01, write = 0x02, update = 0x20 };
AVERIN_FLAG_BITS(BookMode);

enum class BookAccess : std::uint16_t {
  check_reading = 0x01,
  check_writing = 0x02,
  maintain_tree = 0x10,  ///< Catalog writes are followed up in the vocabulary B-tree.
};
AVERIN_FLAG_BITS(BookAccess);

/// The record behind a collection handle. `Pinned<ZRBOOK>` reaches it.
struct ZRBOOK : HandleRecord {
  explicit ZRBOOK(ZRAPIH* context) : api(context) {}

  bool is_set() const { return flags.has(BookFlag::set); }
  bool is_remote() const { return flags.has(BookFlag::remote); }
  const ZRCATINFO& info() const { return catalog->info; }

  ZRAPIH* api;
  Flags<BookFlag> flags;
  Flags<BookMode> mode;
  Flags<BookAccess> access;
  ZRCFGLOC location;
  CollectionFiles files;

  /// Never null. A set and its members share one, open on one member at a time; of a remote
  /// collection's only the information is filled in.
  std::shared_ptr<ZRCATSTATE> catalog;
  std::unique_ptr<VocabularyTree> tree;
  std::shared_ptr<const ZRDTD> definitions;
  std::uint16_t definitions_lent = 0;

  // A set numbers its records (the member's record id << hash_bits) | member index.
  std::uint16_t member_count = 0;
  std::uint16_t hash_bits = 0;
  std::uint16_t member_mask = 0;
  std::uint16_t open_member = 0;   ///< Of a set: the member whose catalog was opened last.
  std::uint16_t member_index = 0;  ///< Of a member, from 1.

  // Of a set and of a remote collection.
  std::size_t catalog_buffer_size = 0;
  std::uint8_t lowest_format = 0;

  ZRNFB* connection = nullptr;
  std::uint16_t server_handle = 0;
};

/// Opens a collection. The handle, or `ZRBHANDLE::none` with the error set.
///
/// Mode letters, from left to right:
///   r  read                      w  read and write, maintaining the vocabulary B-tree
///   l  hold the catalog alone    d  check only: close the catalog again
///   n  plain names               a  keep a server's connection when the open fails
///   e  put a failing member's name into the location's path
/// Access letters: r check the index files for reading, w for writing, p leave the B-tree alone.
ZRBHANDLE zrbhop(ZRAPIH* api, ZRCFGLOC& location, std::string_view mode, std::string_view access);

/// Closes a collection; `in_use` while a cursor, stream or search uses it.
int zrbhcl(ZRAPIH* api, ZRBHANDLE collection);

/// The path of one of a collection's files. -1, without an error, when its key is absent.
int zrbfnval(const ZRBOOK& book, FileKey key, std::string& path);

/// Opens a collection's catalog; of a set, that of the member with this index.
int zrccopnf(ZRBOOK& book, int member);
/// The same after closing the catalog that is open.
int zrmreopn(ZRBOOK& book, int member);

/// The files of a set's member; null with the error set when there is no such member.
const CollectionFiles* member_files(const ZRBOOK& set, int member);

}  // namespace orvex
