// Reading a dictionary: in order, or from where a word would stand.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/file_stream.h"
#include "engine/store/dictionary/entry.h"
#include "engine/store/dictionary/format.h"

namespace orvex {

/// An open dictionary. Calls that fail leave the error in the context.
class ZRDCTRD {
 public:
  ZRDCTRD(RecordFile file, const DictionaryHeader& header);

  const DictionaryHeader& header() const { return header_; }
  KeyForm key_form() const { return header_.key_form(); }
  const RecordFile& file() const { return file_; }

  /// Reads the tables block, if there is one, into `stop_set`, and builds the set's hash.
  int zrdtbrd();
  std::optional<ZRSTOPSET> stop_set;

  /// Reads the block index, which look-ups need. Error 48 when it carries the update mark, 52 when
  /// the file does not hold what the header and the index promise.
  ///
  /// The mark is set before the postings file is replaced. So a postings file that was opened after
  /// the dictionary and before this call succeeded is the one that belongs to the dictionary.
  int zrdxread();
  const BlockIndex& index() const { return index_; }

  /// Gets the next entry: the first one to begin with, or the one after that of a look-up. Error 52
  /// for an entry that does not follow from the one before, for a term longer than a writer stores
  /// or in a zone that no writer codes, or, once the index is read, for one that ends a range of
  /// the index other than the index says.
  NextEntry zrdctget(ZRDCTENT& entry);
  /// Finds a word, in upper case, in a zone. One that is absent has had its range read to the end.
  Lookup zrdctfnd(ZRDCTENT& entry, std::string_view word, Zone zone);
  /// Reads the entries after the last one up to the end of its range, and comes back. False, with
  /// the error set, when one of them is damaged.
  bool rest_of_range_is_sound();

  /// The file offset of the next entry.
  Offset offset() const { return terms_.offset(); }

 private:
  /// Uses the buffer for the entries that no range of the index covers.
  int holds_what_it_promises(ByteSpan room);
  bool start_at(Offset offset);
  bool start_at_range_of(Term term);
  bool begins_where_it_may(Offset start, bool absolute);
  NextEntry read_entry(ZRDCTENT& entry);
  /// Everything of `read_entry` up to the checks against the index, from one source of bytes.
  template <typename EntryBytes>
  NextEntry read_entry_from(ZRDCTENT& entry);
  /// The term of the last entry read, which lasts until the next one is.
  std::string_view stored_bytes() const { return {stored_term_.data(), stored_length_}; }
  Term stored_term() const { return key_form().term_of_stored(stored_bytes()); }
  template <typename EntryBytes>
  bool read_term(EntryBytes& in, std::size_t shared, std::size_t length);
  template <typename EntryBytes>
  bool read_counts(EntryBytes& in, ZRDCTENT& entry);
  bool ends_where_it_may(bool is_first);
  /// Whether the term sorts no higher than the end of the range that is being read.
  bool is_in_range(Term term) const;
  void enter_range(std::size_t range);
  NextEntry refuse(Error error);

  RecordFile file_;
  DictionaryHeader header_;
  BlockIndex index_;
  FileStream terms_;
  /// The last entry's term and offset, from which the next one's are told as differences.
  std::array<char, term_entry::longest_term> stored_term_;
  std::size_t stored_length_ = 0;
  std::int64_t postings_offset_ = 0;

  // What the next entry must agree with. Reading that begins in the middle of the file knows no
  // term before its first one, only the index's view of the term that ends the range before.
  bool has_term_before_ = false;
  BlockIndex::Prefix lowest_prefix_{};
  /// An entry that starts here or later begins a block, and is stored whole.
  Offset next_block_ = 0;
  std::size_t range_ = 0;
  Offset range_end_ = 0;
  /// The range of the last entry, and where it ends.
  std::size_t entry_range_ = 0;
  Offset entry_range_end_ = 0;
  /// A term that shares this many bytes with the one before shares its zone too.
  std::size_t shared_zone_end_;
  /// The ranges that have been read to their ends without damage, since the index was read.
  std::vector<bool> read_ranges_;
};

/// Opens a dictionary and reads its header. Null on failure: error 52 when the header is bad.
std::unique_ptr<ZRDCTRD> zrdopen(ZRAPIH* api, const std::string& path,
                                 OpenFlags flags = Open::read);

enum class DictionaryPart : std::uint8_t { tables = 0x04, index = 0x08 };
AVERIN_FLAG_BITS(DictionaryPart);

/// Opens a dictionary and reads the parts asked for. Error 48 when it is being updated.
std::unique_ptr<ZRDCTRD> zrdcthrd(ZRAPIH* api, const std::string& path,
                                  Flags<DictionaryPart> parts);

}  // namespace orvex
