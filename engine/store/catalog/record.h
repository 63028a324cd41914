// A catalog record as callers see it. It owns its values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/context.h"

namespace orvex {

using RecordId = std::int32_t;
using FieldId = std::uint16_t;

/// The ids that the catalog itself gives a meaning. Every other id holds a text.
namespace field {
inline constexpr FieldId end = 0;  ///< Among a record's entries: one that writers skip.
inline constexpr FieldId name = 3;
inline constexpr FieldId modified = 5;
inline constexpr FieldId filters = 6;
inline constexpr FieldId text_field = 7;
inline constexpr FieldId header_flags = 8;
inline constexpr FieldId definitions = 22;
inline constexpr FieldId packed_date = 23;  ///< Four bytes; stored as `date`.
inline constexpr FieldId binary = 24;
inline constexpr FieldId time = 26;
inline constexpr FieldId date = 31;  ///< A record's first is stored packed and read as yyyymmdd.
inline constexpr FieldId first_text_field = 32;
}  // namespace field

enum class RecordStatus : std::uint16_t {
  removed = 0x001,
  indexed = 0x002,       ///< Of a container: its contents were expanded.
  fresh = 0x004,         ///< Never indexed. With `container`: a directory that a walk found.
  listed = 0x008,        ///< A member of a list file. With `container`: the list file.
  queued = 0x010,        ///< Its words or its removal wait in sort data.
  container = 0x020,     ///< A directory or list file, keyed by its name alone.
  in_tree = 0x040,       ///< Its words are in the vocabulary B-tree.
  file_missing = 0x080,  ///< This and the next two are set by a read that checks the file.
  file_unreadable = 0x100,
  file_changed = 0x400,
};
AVERIN_FLAG_BITS(RecordStatus);
using StatusBits = Flags<RecordStatus>;

/// The status of an id that holds no record.
inline constexpr StatusBits free_status = RecordStatus::removed | RecordStatus::indexed;

/// Whether some writer leaves this status: it has only bits that mean something, and a record
/// freed or on its way out is a document that was indexed, never one that is fresh or a container.
constexpr bool is_written_status(StatusBits status) {
  constexpr StatusBits defined = free_status | RecordStatus::fresh | RecordStatus::listed |
                                 RecordStatus::queued | RecordStatus::container |
                                 RecordStatus::in_tree | RecordStatus::file_missing |
                                 RecordStatus::file_unreadable | RecordStatus::file_changed;
  if (!status.without(defined).empty()) return false;
  return !status.has(free_status) || !status.has_any(RecordStatus::fresh | RecordStatus::container);
}

enum class HeaderFlag : std::uint16_t {
  file_date = 0x01,  ///< The date field was taken from the file's time.
  walked = 0x02,     ///< Of a directory: only files changed since the last check need a look.
  refresh_time = 0x04,
  from_current_directory = 0x08,  ///< A write makes the name relative and clears these two.
  from_document_directory = 0x20,
};
AVERIN_FLAG_BITS(HeaderFlag);

/// Of a document's name, and of its filter list.
inline constexpr std::size_t longest_header_text = 256;

/// Which document a record describes.
struct ZRCHDR {
  std::uint32_t modified = 0;
  FieldId text_field = field::first_text_field;  ///< The zone of the document's body.
  Flags<HeaderFlag> flags;
  std::string name;
  std::string filters;

  friend bool operator==(const ZRCHDR&, const ZRCHDR&) = default;
};

/// One field.
struct ZRCFLD {
  FieldId id = field::end;
  std::string value;
  std::int32_t position = 0;  ///< Set by a read: where the field's words are indexed.
};

struct ZRCREC {
  RecordId id = 0;  ///< To a write, 0 means a new record.
  StatusBits status;
  std::optional<ZRCHDR> header;
  std::vector<ZRCFLD> fields;
  std::uint32_t time = 0;  ///< When it was last written.
};

/// A record's id and status, as its index entry tells them.
struct RecordRef {
  RecordId id = 0;
  StatusBits status;
};

/// How to reach a record, and how to lock its index entry. No direction means `next`.
enum class Move : std::uint16_t {
  to_id = 0x001,
  lock_and_wait = 0x008,
  try_lock = 0x010,
  shared_lock = 0x020,  ///< Only with `try_lock`.
  check_file = 0x040,   ///< For reads: compare the document's file with the header.
  previous = 0x080,
  pass_locks = 0x100,  ///< An entry that another process has locked is read all the same.
  next = 0x200,
  here_or_next = 0x400,
  restart = 0x800,
};
AVERIN_FLAG_BITS(Move);
using MoveMode = Flags<Move>;

inline constexpr MoveMode move_to_first = Move::restart | Move::previous;
inline constexpr MoveMode move_to_last = Move::restart | Move::next;
inline constexpr MoveMode lock_bits = Move::lock_and_wait | Move::try_lock | Move::shared_lock;

}  // namespace orvex
