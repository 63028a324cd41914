// Multi-object files: many numbered, typed objects in one file, each a run of fixed-size records or
// a byte stream. The objects of a type are either all named or all anonymous.
//
// Open flags are those of record files. `Open::binary` selects the machine's byte order, and
// `Open::lock_reads` lets several processes share the file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/objects/open_object.h"
#include "engine/base/stream.h"

namespace orvex {

struct ZRMF {
  static constexpr int slot_count = 20;

  ZRMF(RecordFile file, OpenFlags flags, BlockFile::Use use)
      : blocks(std::move(file), flags, use) {}
  ~ZRMF();

  ZRAPIH* api() const { return blocks.api(); }
  /// The object open in a slot, or null.
  OpenObject* at(int slot) const {
    return slot >= 0 && slot < slot_count ? slots[slot].get() : nullptr;
  }

  BlockFile blocks;
  std::array<std::unique_ptr<OpenObject>, slot_count> slots;
};

enum class ObjectType : std::uint8_t {
  result_data = 3,
  result_index = 4,
  message_index = 7,
  message_text = 8,
  remote_stores = 9,
  host_string = 11,
  work = 128,
};

enum class ObjectKind { text = 8, records = 16, bytes = 32 };

struct ObjectAttributes {
  std::uint32_t size = 0;
  std::uint32_t time = 0;
  std::uint16_t record_size = 0;
  std::uint16_t link = 0;
  ObjectType type{};
  std::string name;
};

/// Opens a file; null on failure.
std::unique_ptr<ZRMF> zrmfinit(ZRAPIH* api, const std::string& path, OpenFlags flags);
/// The same over an empty file that nobody else will ever read.
std::unique_ptr<ZRMF> open_scratch_objects(RecordFile file, OpenFlags flags);
/// Closes the open objects and the file. Its streams must be closed first.
int zrmfterm(std::unique_ptr<ZRMF> file);

/// Creates an object and gives its number. An empty name is none.
int zrmfocrt(ZRMF* file, ObjectType type, std::uint16_t link, ObjectKind kind,
             std::size_t record_size, std::string_view name = {});
/// Deletes an object.
int zrmfodel(ZRMF* file, int object);
/// Gets an object's attributes.
int zrmfoatr(ZRMF* file, int object, ObjectAttributes& attributes);

enum class Direction { backward = -1, forward = 1 };
inline constexpr int from_the_edge = -1;
inline constexpr std::uint16_t any_link = 0;

/// The next object of a type after `start`; -1 with `end_of_data` when there is none. Only a search
/// `from_the_edge` can find a type's name list.
int zrmfoget(ZRMF* file, int start, ObjectType type, std::uint16_t link = any_link,
             Direction direction = Direction::forward);
/// The first object of a type whose name begins with `name`.
int zrmfosch(ZRMF* file, std::string_view name, ObjectType type);

enum class Age { latest, earliest };
/// The latest or earliest time among a type's objects, or -1.
std::int64_t zrmfomod(ZRMF* file, ObjectType type, Age which);

/// Opens an object, of either kind, into a slot.
int zrmfopnd(ZRMF* file, int object, OpenFlags mode);
/// Closes a slot.
int zrmfrcls(ZRMF* file, int slot);
/// Sets the link of an object that is open for writing.
int zrmfsutp(ZRMF* file, int slot, std::uint16_t link);

}  // namespace orvex
