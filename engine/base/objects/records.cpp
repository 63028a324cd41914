/*
 * Reads and writes open objects as numbered records or as byte streams. A record call checks its
 * slot, turns the place into a cursor position and leaves the transfer to OpenObject, which moves
 * the cursor on. The descriptor calls first find or create the object and open a slot, in the
 * session store if no file is given, and then move records or hand the slot to a stream. A stream
 * buffers bytes, so settle must bring the object's cursor into line before the position is used or
 * the buffer changes its purpose.
 */
#include "engine/base/objects/records.h"

#include <algorithm>

#include "engine/base/objects/session_store.h"

namespace orvex {
namespace {

constexpr Site get_site{691};
constexpr Site put_site{693};
constexpr Site open_site{837};
constexpr Site position_site{842};
constexpr Site fill_site{891};
constexpr Site stream_seek_site{896};
constexpr Site seek_site{951};
constexpr Site descriptor_site{1170};

// Offsets within a segment stay below 1024, which leaves these two bits of a place's low half free
// for flags.
constexpr std::uint32_t segment_full_bit = 0x4000;
constexpr std::uint32_t past_end_bit = 0x8000;
constexpr std::uint32_t first_data_word = 0x10000;
constexpr std::size_t largest_described_record = 512;
constexpr std::size_t default_record_size = 64;

OpenObject* record_object(ZRMF* file, int slot, OpenFlags needs, Site who) {
  OpenObject* object = file->at(slot);
  if (!object || object->record_size() == 0) {
    zreserr(file->api(), Error::bad_argument, who);
  } else if (!object->mode().has(needs)) {
    zreserr(file->api(), Error::no_access, who);
  } else {
    return object;
  }
  return nullptr;
}

// Writers and streams may stand just past the last record, in order to append; a read may not.
enum class Reach { records, records_and_end };

// Records count from 1, and a refused place leaves the cursor where it was. With 100 records,
// number 101 has index 100: a read's limit is 100, so it is refused, while a write's is 101, so it
// appends. A relative move of -2 from the end gives index 98, record 99. Only a limit of 0, a read
// from an empty object, is reported as end_of_data.
bool position(ZRAPIH* api, OpenObject& object, RecordPlace place, Reach reach) {
  const bool absolute = place.mode == RecordPlace::Mode::absolute;
  if (absolute && place.number < 0) object.cursor = object.size();
  if (absolute ? place.number < 0 : place.number == 0) return true;

  const auto record_size = static_cast<std::int64_t>(object.record_size());
  const std::int64_t index = place.number + (absolute ? -1 : object.cursor / record_size);
  const std::int64_t limit = object.size() / record_size + (reach == Reach::records ? 0 : 1);
  if (index < 0 || index >= limit) {
    return reject(api, limit == 0 ? Error::end_of_data : Error::bad_argument, position_site);
  }
  object.cursor = index * record_size;
  return true;
}

std::size_t rounded_up(std::size_t bytes, std::size_t record_size) {
  return record_size == 0 ? bytes : (bytes + record_size - 1) / record_size * record_size;
}

// Gives the descriptor an open slot, in the session store when there is no file.
int open_described(ZRAPIH* api, ZRMF*& file, Flags<RecordIo> operation,
                   RecordDescriptor& described) {
  if (!api) return no_context;
  const bool creates = operation.has(RecordIo::create);
  if (operation.has(RecordIo::read) && operation.has_any(RecordIo::create | RecordIo::rewrite)) {
    return refuse_argument(api, 2, descriptor_site);
  }
  if (described.record_size > largest_described_record)
    return refuse_argument(api, 4, descriptor_site);
  if (!file) file = creates ? ensure_session_store(api) : session_store(api);
  if (!file) return creates ? -1 : fail(api, Error::not_open, descriptor_site);

  if (creates) {
    const std::size_t size =
        described.record_size != 0 ? described.record_size : default_record_size;
    described.object = zrmfocrt(file, described.type, 0, ObjectKind::records, size);
    // Any slot the descriptor still names belongs to another object, so the new one must be
    // opened.
    described.slot = no_slot;
    if (described.object < 0) return -1;
  }
  if (described.slot == no_slot) {
    // Writing asks for reading as well, because Open::write alone would empty the object.
    // Rewriting wants exactly that.
    OpenFlags mode = operation.has(RecordIo::write) ? Open::read | Open::write : Open::read;
    if (operation.has(RecordIo::rewrite)) mode = Open::write;
    described.slot = zrmfropn(file, described.object, mode);
    if (described.slot < 0) return -1;
  }
  const OpenObject* object = record_object(file, described.slot, {}, descriptor_site);
  if (!object) return -1;
  described.record_size = object->record_size();
  return 0;
}

// The buffer need not hold whole records, so the transfer goes through one that does. With 64-byte
// records, a buffer of 100 becomes 128: a read copies back at most 100 bytes, and a write fills
// the last 28 with zeros.
bool move_described(ZRMF* file, Flags<RecordIo> operation, ByteSpan buffer,
                    RecordDescriptor& described) {
  Bytes records(rounded_up(buffer.size(), described.record_size));
  if (operation.has(RecordIo::read)) {
    const int count = zrmfrget(file, described.slot, described.place, records);
    described.bytes = std::min(std::max(count, 0) * described.record_size, buffer.size());
    std::copy_n(records.begin(), described.bytes, buffer.begin());
    return count >= 0;
  }
  if (!operation.has(RecordIo::write) || buffer.empty()) return true;
  std::ranges::copy(buffer, records.begin());
  if (zrmfrput(file, described.slot, described.place, records) < 0) return false;
  // After an append the descriptor gets the number of the last record written. One record added to
  // three leaves the cursor at record 5, so the number is 4.
  if (described.place.mode == RecordPlace::Mode::absolute && described.place.number < 0) {
    described.place.number = current_record(file, described.slot) - 1;
  }
  return true;
}

// The buffer holds whole records, so settle can pad the last one without running past its end.
ZRFILE::Shape shape_for(const OpenObject& object) {
  constexpr std::size_t wanted = BlockFile::DataBlock::most_data;
  return {rounded_up(wanted, object.record_size()), 1, false};
}

}  // namespace

int zrmfropn(ZRMF* file, int object, OpenFlags mode) {
  const BlockFile::Turn turn(file->blocks);
  if (!turn) return -1;
  // The kind is checked first, since opening may empty the object.
  if (object >= 0 && object < file->blocks.entry_count()) {
    const auto entry = file->blocks.entry(object);
    if (!entry) return -1;
    // A free or out-of-range number passes through to zrmfopnd, which reports it.
    if (entry->type != 0 && entry->record_size == 0)
      return fail(file->api(), Error::wrong_kind, open_site);
  }
  return zrmfopnd(file, object, mode);
}

// Room for less than a whole record is ignored. Asking for three records at number 99 of 100
// returns 2 and still records end_of_data; reading none is -1. An empty span just moves the cursor
// and returns 0.
int zrmfrget(ZRMF* file, int slot, RecordPlace place, ByteSpan records) {
  OpenObject* object = record_object(file, slot, Open::read, get_site);
  if (!object || !position(file->api(), *object, place, Reach::records)) return -1;
  const std::size_t wanted = records.size() / object->record_size();
  const auto bytes = object->read(records.first(wanted * object->record_size()));
  if (!bytes) return -1;
  const std::size_t count = *bytes / object->record_size();
  if (count < wanted) zreserr(file->api(), Error::end_of_data, get_site);
  return count == 0 && wanted > 0 ? -1 : static_cast<int>(count);
}

int zrmfrput(ZRMF* file, int slot, RecordPlace place, ByteView records) {
  OpenObject* object = record_object(file, slot, Open::write, put_site);
  if (!object) return -1;
  // An empty put is good only for moving the cursor, so one that doesn't move it is refused.
  const bool does_nothing =
      records.empty() && place.mode == RecordPlace::Mode::relative && place.number == 0;
  if (does_nothing || records.size() % object->record_size() != 0) {
    return fail(file->api(), Error::bad_argument, put_site);
  }
  if (!position(file->api(), *object, place, Reach::records_and_end)) return -1;
  return object->write(records) ? static_cast<int>(records.size() / object->record_size()) : -1;
}

// Gives 0 for a bad slot, and one more than the record count at the end of the object.
std::int32_t current_record(ZRMF* file, int slot) {
  const OpenObject* object = record_object(file, slot, {}, position_site);
  return object ? static_cast<std::int32_t>(object->cursor / object->record_size() + 1) : 0;
}

std::uint32_t zrmfrtel(ZRMF* file, int slot) {
  const OpenObject* object = record_object(file, slot, {}, seek_site);
  if (!object) return 0;
  if (object->size() == 0) {
    zreserr(file->api(), Error::end_of_data, seek_site);
    return 0;
  }
  return object->place() | (object->segment_is_full() ? segment_full_bit : 0) |
         (object->cursor == object->size() ? past_end_bit : 0);
}

int zrmfrsek(ZRMF* file, int slot, std::uint32_t word) {
  OpenObject* object = record_object(file, slot, {}, seek_site);
  if (!object) return -1;
  const std::uint32_t place = word & ~(segment_full_bit | past_end_bit);
  // Segments hold whole records, so the offset in the low half must be a multiple of the record
  // size: 840 is the start of an 84-byte record, 841 is not. Words below 0x10000 name no data
  // block; 0 is what zrmfrtel returns on failure.
  const bool at_a_record = place % first_data_word % object->record_size() == 0;
  if (word >= first_data_word && at_a_record && object->go_to(place)) return 0;
  return fail(file->api(), Error::bad_argument, seek_site);
}

int zrmfxrio(ZRAPIH* api, ZRMF* file, Flags<RecordIo> operation, ByteSpan buffer,
             RecordDescriptor& descriptor) {
  if (const int result = open_described(api, file, operation, descriptor); result != 0)
    return result;
  FirstFailure steps(api);
  steps.check(move_described(file, operation, buffer, descriptor));
  if (!operation.has(RecordIo::keep_open) || steps.failed()) {
    // The slot is forgotten as it closes, so the next call with this descriptor opens the object
    // again.
    steps.check(zrmfrcls(file, std::exchange(descriptor.slot, no_slot)) == 0);
  }
  return steps.result();
}

ObjectStream::ObjectStream(ZRMF* file, int slot)
    : ZRFILE(file->api(), shape_for(*file->at(slot))), file_(file), slot_(slot) {
  // With no room to write, the first byte put goes through flush, which checks that writing is
  // allowed.
  write_end = buffer.data();
}

// Empties the buffer, leaving the object's cursor at the stream's position.
bool ObjectStream::settle() {
  OpenObject& object = *file_->at(slot_);
  bool written = true;
  if (flags.has(StreamFlag::dirty)) {
    // A record object takes whole records only, so a partly filled one is completed with zeros.
    // Telling, seeking or reading in the middle of a record therefore ends it.
    const ByteSpan records = buffer.first(rounded_up(used(), object.record_size()));
    std::ranges::fill(records.subspan(used()), 0);
    flags.clear(StreamFlag::dirty);
    written = object.write(records);
  }
  // Reading ahead left the cursor after the buffered bytes. If 1500 were read and 500 used, it
  // goes back by 1000.
  object.cursor -= unread().size();
  empty_buffer();
  write_end = buffer.data();
  if (!written) break_down();
  return written;
}

int ObjectStream::fill() {
  OpenObject& object = *file_->at(slot_);
  if (!object.mode().has(Open::read)) return break_down(Error::no_access, fill_site);
  // Settling first writes pending bytes, so that the read starts after them.
  const auto count = settle() ? object.read(buffer) : std::nullopt;
  if (!count) return break_down();
  if (*count == 0) zreserr(api, Error::end_of_data, fill_site);
  return deliver(*count);
}

int ObjectStream::flush(int c) {
  if (!file_->at(slot_)->mode().has(Open::write)) return break_down(Error::no_access, put_site);
  if (failed() || !settle()) return no_byte;
  // The whole buffer is opened for writing only now, which gives zrfputc room for the byte that
  // caused this call.
  write_end = buffer.data() + buffer.size();
  return c == no_byte ? 1 : zrfputc(c, this);
}

int ObjectStream::tell(std::span<PositionWord> words) {
  if (!settle()) return -1;
  words.front() = static_cast<PositionWord>(file_->at(slot_)->place());
  return 0;
}

int ObjectStream::seek(std::span<const PositionWord> words) {
  if (!settle() || !file_->at(slot_)->go_to(words.front())) {
    return fail(api, Error::cannot_seek, stream_seek_site);
  }
  flags.clear(StreamFlag::at_end | StreamFlag::failed);
  return 0;
}

int ObjectStream::close() {
  FirstFailure steps(api);
  steps.check(settle());
  // The slot is closed even if the last bytes couldn't be written.
  steps.check(zrmfrcls(file_, slot_) == 0);
  return steps.result();
}

ObjectStreamPointer zrmfsopn(ZRMF* file, int object, OpenFlags mode) {
  const int slot = zrmfopnd(file, object, mode);
  if (slot < 0) return nullptr;
  if (mode.has(Open::append)) {
    file->at(slot)->cursor = file->at(slot)->size();
    file->at(slot)->end_segment();
  }
  return std::make_unique<ObjectStream>(file, slot);
}

std::optional<std::string> read_object(ZRMF* file, int object) {
  // No slot is used, and an object opened for reading needs no close. An empty object gives an
  // empty string, not null.
  const auto opened = OpenObject::open(file->blocks, object, Open::read);
  Bytes bytes(opened ? opened->size() : 0);
  if (!opened || !opened->read(bytes)) return std::nullopt;
  return std::string(text_of(bytes));
}

int zrmfxsio(ZRAPIH* api, ZRMF* file, Flags<RecordIo> operation, RecordDescriptor& descriptor,
             ObjectStreamPointer& stream) {
  if (const int result = open_described(api, file, operation, descriptor); result != 0)
    return result;
  // From here the slot belongs to the stream, which closes it, also when the place below is
  // refused.
  const int slot = std::exchange(descriptor.slot, no_slot);
  stream = std::make_unique<ObjectStream>(file, slot);
  if (position(api, *file->at(slot), descriptor.place, Reach::records_and_end)) return 0;
  stream.reset();
  return -1;
}

}  // namespace orvex
