// What the collections need of the layers above them. `zrapiini` installs each in the context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/record_file.h"
#include "engine/base/stream.h"
#include "engine/store/catalog/record.h"

namespace orvex {

struct ZRBOOK;
struct ZRCATH;
class ZRNFB;

/// Why a chain is opened. Filters are told, and may do less for an enquiry.
enum class ChainPurpose { unstated = 0, indexing = 1, enquiry = 3 };

struct ChainOptions {
  bool external_first = false;  ///< Search the external filter list before the built-in table.
  ChainPurpose purpose = ChainPurpose::unstated;
};

class FilterChains {
 public:
  virtual ~FilterChains() = default;

  /// As `zrfhop`.
  virtual int open(ZRAPIH* api, const std::string& path, std::string_view filters,
                   ChainOptions options, Stream& chain) = 0;
  /// Whether the list's first name is a filter that can be used; else the error is set.
  virtual bool knows(ZRAPIH* api, std::string_view filters) = 0;
};

/// The steps of keeping a vocabulary B-tree in line with one catalog write.
enum class FollowUp : std::uint16_t {
  begin_batch = 0x01,
  existed = 0x02,  ///< The stored record is about to change: its words are to be removed.
  queue_words = 0x04,
  end_batch = 0x08,
};
AVERIN_FLAG_BITS(FollowUp);

/// What a follow-up gives when the catalog, not the tree, failed.
inline constexpr int follow_up_catalog_failed = -2;

/// A collection's open vocabulary B-tree.
class VocabularyTree {
 public:
  virtual ~VocabularyTree() = default;

  /// As `zrcdyx`: 0, -1 or `follow_up_catalog_failed`.
  virtual int follow_up(RecordId id, const ZRCREC* new_record, ZRCATH& cursor, ZRBOOK& book,
                        Flags<FollowUp> steps) = 0;
  /// Called once the collection's field definitions are loaded, when it has any.
  virtual void borrow_definitions(ZRBOOK& book) = 0;
  /// Gives the definitions back and closes the tree.
  virtual int close(ZRBOOK& book) = 0;
};

class VocabularyLayer {
 public:
  virtual ~VocabularyLayer() = default;

  /// As `zrbyopen`: sets `book.tree`. The book's files, flags and catalog are ready; `flags` holds
  /// `Open::read`, and `Open::write` for updates.
  virtual int open_tree(ZRBOOK& book, OpenFlags flags) = 0;
  /// As `zrdtdlod`: sets `book.definitions`. Fails with `document_unreadable` when there are none.
  virtual int load_definitions(ZRBOOK& book) = 0;
};

class SearchLayer {
 public:
  virtual ~SearchLayer() = default;

  /// As `zrsiccls`: closes the files that searches keep open for this collection.
  virtual int forget_collection(ZRAPIH* api, ZRBHANDLE collection) = 0;
  /// As `zrnsinfo`: reads the rest of an asynchronous packet on a sub-search's progress.
  virtual int read_progress(ZRAPIH* api, ZRNFB* connection) = 0;
};

}  // namespace orvex
