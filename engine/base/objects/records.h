// Reading and writing the objects of a multi-object file, by record or as streams.
#pragma once

#include <cstdint>

#include "engine/base/objects/object_file.h"

namespace orvex {

/// Where a transfer starts. Records are numbered from 1.
struct RecordPlace {
  enum class Mode { relative = 0, absolute = 1 };

  Mode mode = Mode::relative;
  std::int32_t number = 0;

  static constexpr RecordPlace here() { return {}; }
  static constexpr RecordPlace at(std::int32_t number) { return {Mode::absolute, number}; }
  static constexpr RecordPlace by(std::int32_t distance) { return {Mode::relative, distance}; }
  static constexpr RecordPlace end() { return at(-1); }
};

/// Opens a record object and gives its slot. `Open::write` without `Open::read` empties it.
int zrmfropn(ZRMF* file, int object, OpenFlags mode);

/// Reads the whole records that fit; their number, which is short at the end. An empty buffer only
/// positions.
int zrmfrget(ZRMF* file, int slot, RecordPlace place, ByteSpan records);
/// Writes whole records, appending those past the end; their number.
int zrmfrput(ZRMF* file, int slot, RecordPlace place, ByteView records);

/// The number of the slot's current record; one more than the last after it.
std::int32_t current_record(ZRMF* file, int slot);

/// The position as a word, or 0; and back.
std::uint32_t zrmfrtel(ZRMF* file, int slot);
int zrmfrsek(ZRMF* file, int slot, std::uint32_t word);

enum class RecordIo : std::uint16_t {
  write = 0x0002,
  read = 0x0004,
  create = 0x0800,
  keep_open = 0x1000,
  rewrite = 0x4000,  ///< Empty the object first.
};
AVERIN_FLAG_BITS(RecordIo);

struct RecordDescriptor {
  int object = -1;              ///< Set when the object is created.
  int slot = no_slot;           ///< Set when it is kept open.
  std::size_t bytes = 0;        ///< Set to the bytes that a read moved.
  std::size_t record_size = 0;  ///< At most 512. 0: the object's, or 64 for a new one.
  ObjectType type = ObjectType::work;
  RecordPlace place{};  ///< After an append, its number is the last record's.
};

/// Creates or opens an object, moves a run of bytes as records, and closes it, all in one step. A
/// last partial record is padded with zeros. A null file means the session store.
int zrmfxrio(ZRAPIH* api, ZRMF* file, Flags<RecordIo> operation, ByteSpan buffer,
             RecordDescriptor& descriptor);

/// A stream over an object's bytes. Its position is one word: a segment's block, then 16 bits of
/// offset.
class ObjectStream : public ZRFILE {
 public:
  ObjectStream(ZRMF* file, int slot);

  int close() override;
  int fill() override;
  int flush(int c) override;
  int tell(std::span<PositionWord> words) override;
  int seek(std::span<const PositionWord> words) override;

  int slot() const { return slot_; }

 private:
  bool settle();

  ZRMF* file_;
  int slot_;
};
using ObjectStreamPointer = std::unique_ptr<ObjectStream, StreamCloser>;

/// Opens one; null on failure. With `Open::append` the data is kept and writing starts a new
/// segment.
ObjectStreamPointer zrmfsopn(ZRMF* file, int object, OpenFlags mode);

/// All of an object's bytes.
std::optional<std::string> read_object(ZRMF* file, int object);

/// A stream over the object that a descriptor names, or creates.
int zrmfxsio(ZRAPIH* api, ZRMF* file, Flags<RecordIo> operation, RecordDescriptor& descriptor,
             ObjectStreamPointer& stream);

}  // namespace orvex
