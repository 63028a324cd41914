// A record's fields as they are stored, and the stream that reads them one at a time.
//
// Each field is an id (1 byte; 2 in a catalog with wide ids) and a value. Id 0 or the end of the
// slots ends the record.
//
//   5, 26      4 bytes              24    a 2-byte length, then that many bytes
//   7          as wide as an id     31    the first: a packed date of 4 bytes; later ones: text
//   8          2 bytes              else  a text and a NUL
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/stream.h"
#include "engine/store/catalog/state.h"

namespace orvex {

enum class Select : std::uint16_t {
  listed = 0x01,
  unlisted = 0x02,
  header = 0x04,     ///< The header's fields and the time, whatever the list says.
  exclusive = 0x10,  ///< No other stream may be open; the record may be rewritten meanwhile.
  own_record = 0x20,
};
AVERIN_FLAG_BITS(Select);

/// Which fields a stream delivers. With neither `listed` nor `unlisted` no stream is wanted.
struct FieldSelection {
  Flags<Select> kind;
  std::span<const FieldId> ids;

  bool wants_stream() const { return kind.has_any(Select::listed | Select::unlisted); }
};
inline constexpr FieldSelection every_field{Select::listed | Select::unlisted};
inline constexpr FieldSelection header_only{};

/// Opens a stream on the fields of `record.id`, whose status is filled in. Null on failure. It can
/// tell and seek. Until it is closed, the catalog refuses writes and deletes.
Stream zrcdrd(const std::shared_ptr<ZRCATSTATE>& catalog, RecordRef& record,
              const FieldSelection& selection, MoveMode lock = {});

struct FieldStart {
  FieldId id = field::end;
  std::int32_t position = 0;  ///< Where the field's words are indexed; 0 for those that are not.
  std::size_t length = 0;     ///< Of the value.
};

/// Whether a packed date takes positions. One taken from the file's time takes none.
enum class DatePositions : bool { none, counted };

/// Goes to the next selected field; reads from the stream then end where its value ends. At the
/// record's end it gives -1 with `end_of_data`; a closing id 0 is not reported as a field.
int zrcdgnxt(ZRFILE* stream, FieldStart& start, DatePositions dates = DatePositions::counted);

/// The rest of the current value, as a text or as a number.
inline std::string zrcrfbch(ZRFILE* stream) { return read_rest(stream); }
std::uint32_t zrcrfblo(ZRFILE* stream);

/// Puts a record together in memory, so that nothing is stored unless all of it is sound.
class FieldWriter {
 public:
  FieldWriter(ZRAPIH* api, const ZRCATINFO& info);

  /// `zrcdpnxt` with the value: adds a field. After a failure every later call fails too.
  int add(FieldId id, std::string_view value);
  /// For the ids of a fixed size.
  int add_number(FieldId id, std::uint32_t value);

  /// Stores the record under `record.id` (0: a new one), or as the catalog's own record.
  int store(ZRCATSTATE& catalog, RecordRef& record, std::optional<std::string> key);
  int store_as_own(ZRCATSTATE& catalog);

 private:
  int refuse(Error error);
  void append(FieldId id, std::string_view value);
  std::optional<EncodedRecord> finished();

  ZRAPIH* api_;
  std::size_t id_width_;
  Bytes bytes_;
  std::size_t field_count_ = 0;
  /// A bit for each id below 32 that has been added.
  std::uint32_t seen_ = 0;
  Error failure_ = Error::none;
};

constexpr bool is_header_field(FieldId id) {
  return id == field::name || (id >= field::modified && id <= field::header_flags) ||
         id == field::time;
}
constexpr FieldId largest_field_id(std::size_t id_width) { return id_width == 1 ? 254 : 64010; }

/// The name and filter list in a stored record; nothing when it has no header.
std::optional<std::pair<std::string_view, std::string_view>> stored_names(ByteView record,
                                                                          std::size_t id_width);

}  // namespace orvex
