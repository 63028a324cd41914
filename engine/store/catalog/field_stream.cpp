#include "engine/store/catalog/field_stream.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "engine/base/dates.h"
#include "engine/base/format.h"
#include "engine/store/catalog/lent_stream.h"

namespace orvex {
namespace {

constexpr Site next_field_site{1073};
constexpr Site add_field_site{1077};
constexpr Site open_site{1082};
constexpr Site seek_site{1093};

constexpr std::size_t packed_date_size = 4;
constexpr std::size_t date_text_size = 8;
constexpr std::size_t binary_length_size = 2;
// A date is indexed as one word in the middle of the positions that it takes.
constexpr std::int32_t date_lead = 3;
constexpr std::int32_t date_span = 11;

// 0 for the ids whose values have no fixed size.
std::size_t fixed_size(FieldId id, std::size_t id_width) {
  if (id == field::modified || id == field::time) return sizeof(std::uint32_t);
  if (id == field::packed_date) return packed_date_size;
  if (id == field::header_flags) return sizeof(std::uint16_t);
  return id == field::text_field ? id_width : 0;
}

constexpr std::uint32_t bit_of(FieldId id) { return id < field::first_text_field ? 1U << id : 0; }
constexpr std::uint32_t header_group = bit_of(field::name) | bit_of(field::modified) |
                                       bit_of(field::filters) | bit_of(field::text_field) |
                                       bit_of(field::header_flags);

struct StoredField {
  FieldId id = field::end;
  ByteView value;
  bool is_packed_date = false;
};

// The reader turns bad when the slots end inside a value.
StoredField parse_field(ByteReader& in, std::size_t id_width, bool date_seen) {
  if (in.remaining() < id_width) return {};
  const auto id = static_cast<FieldId>(in.number(id_width));
  if (id == field::end) return {};
  if (id == field::binary) return {id, in.bytes(in.number(binary_length_size))};
  if (id == field::date && (!date_seen || in.at_end() || in.rest()[0] == 0)) {
    return {id, in.bytes(packed_date_size), true};
  }
  const std::size_t size = id == field::packed_date ? 0 : fixed_size(id, id_width);
  return {id, size != 0 ? in.bytes(size) : bytes_of(in.terminated_text())};
}

// Most reads of a record read a date, so its eight digits are put in place rather than formatted.
// A packed date reads as 0 or as yyyymmdd, which has no more digits.
void write_date_text(std::uint32_t date, std::string& text) {
  text.resize(date_text_size);
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, date /= 10) {
    *digit = static_cast<char>('0' + date % 10);
  }
}

// The whole record is in memory, and the stream's window on it is the current value.
class RecordStream final : public LentStream {
 public:
  RecordStream(std::shared_ptr<ZRCATSTATE> catalog, RecordId id, Bytes bytes,
               const FieldSelection& selection, bool keeps_lock);

  int next_field(FieldStart& start, DatePositions dates);

  int fill() override { return end_data(); }
  int tell(std::span<PositionWord> words) override;
  int seek(std::span<const PositionWord> words) override;

 private:
  // A position is the place before the current field, from which that field is read again.
  enum Word { id_word, offset_word, counter_word, date_seen_word, dates_word, used_word, words };
  static constexpr PositionWord before_first_field = -1;

  struct Place {
    std::size_t offset = 0;
    std::int32_t counter = 0;
    bool date_seen = false;
  };

  int release() override;
  bool selects(FieldId id) const;
  bool enter_field(FieldStart& start);
  std::int32_t take_positions(const StoredField& stored);
  void show(ByteSpan value);

  std::shared_ptr<ZRCATSTATE> catalog_;
  RecordId id_;
  Bytes bytes_;
  Flags<Select> kind_;
  std::vector<FieldId> listed_;
  bool keeps_lock_;
  std::size_t id_width_;
  std::int32_t gap_;
  Place next_;
  std::optional<Place> entered_;
  DatePositions dates_ = DatePositions::counted;
  std::string date_text_;
};

RecordStream::RecordStream(std::shared_ptr<ZRCATSTATE> catalog, RecordId id, Bytes bytes,
                           const FieldSelection& selection, bool keeps_lock)
    : LentStream(catalog->api, {0, words, false}),
      catalog_(std::move(catalog)),
      id_(id),
      bytes_(std::move(bytes)),
      kind_(selection.kind),
      listed_(selection.ids.begin(), selection.ids.end()),
      keeps_lock_(keeps_lock),
      id_width_(catalog_->info.field_id_width()),
      gap_(catalog_->info.field_gap),
      next_{.counter = catalog_->info.first_field_position - gap_} {
  if (kind_.has(Select::exclusive)) {
    catalog_->exclusive_read = true;
  } else {
    ++catalog_->readers;
  }
  show({});
}

int RecordStream::release() {
  if (kind_.has(Select::exclusive)) {
    catalog_->exclusive_read = false;
  } else {
    --catalog_->readers;
  }
  return catalog_->shared_access && !keeps_lock_ ? zrcvsw(*catalog_).release() : 0;
}

void RecordStream::show(ByteSpan value) {
  buffer = value;
  current = write_end = value.data();
  read_end = value.data() + value.size();
  flags.clear(StreamFlag::at_end | StreamFlag::altered);
}

bool RecordStream::selects(FieldId id) const {
  if (kind_.has(Select::listed | Select::unlisted)) return true;
  if (kind_.has(Select::header) && is_header_field(id)) return true;
  return (std::ranges::find(listed_, id) != listed_.end()) == kind_.has(Select::listed);
}

std::int32_t RecordStream::take_positions(const StoredField& stored) {
  if (is_header_field(stored.id) || stored.id == field::definitions) return 0;
  if (stored.is_packed_date && dates_ == DatePositions::none) return 0;
  const std::int64_t start = std::int64_t{next_.counter} + gap_;
  const std::int64_t length = stored.is_packed_date ? date_span : std::ssize(stored.value);
  next_.counter = static_cast<std::int32_t>(start + length);
  return static_cast<std::int32_t>(start + (stored.is_packed_date ? date_lead : 0));
}

bool RecordStream::enter_field(FieldStart& start) {
  ByteReader in(bytes_);
  in.seek(next_.offset);
  const StoredField stored = parse_field(in, id_width_, next_.date_seen);
  entered_ = next_;
  if (!in.ok() || stored.id == field::end) {
    show({});
    zreserr(api, in.ok() ? Error::end_of_data : Error::catalog_inconsistent, next_field_site);
    return false;
  }
  next_.offset = in.position();
  next_.date_seen = next_.date_seen || stored.id == field::date;
  if (stored.is_packed_date) {
    const auto date = static_cast<ZRDATE>(platform::load_number(stored.value));
    write_date_text(static_cast<std::uint32_t>(zrudnix(date, Date::packed)), date_text_);
    show({reinterpret_cast<std::uint8_t*>(date_text_.data()), date_text_.size()});
  } else {
    show(ByteSpan(bytes_).subspan(stored.value.data() - bytes_.data(), stored.value.size()));
  }
  start = {stored.id, take_positions(stored), buffer.size()};
  return true;
}

int RecordStream::next_field(FieldStart& start, DatePositions dates) {
  if (!flags.has(StreamFlag::open)) return fail(api, Error::stream_closed, next_field_site);
  dates_ = dates;
  while (enter_field(start)) {
    if (selects(start.id)) return 0;
  }
  return -1;
}

int RecordStream::tell(std::span<PositionWord> told) {
  const Place place = entered_.value_or(next_);
  told[id_word] = id_;
  told[offset_word] = static_cast<PositionWord>(place.offset);
  told[counter_word] = place.counter;
  told[date_seen_word] = place.date_seen;
  told[dates_word] = static_cast<PositionWord>(dates_);
  told[used_word] = entered_ ? static_cast<PositionWord>(used()) : before_first_field;
  return 0;
}

int RecordStream::seek(std::span<const PositionWord> told) {
  if (told[id_word] != id_) return fail(api, Error::bad_argument, seek_site);
  next_ = {static_cast<std::size_t>(told[offset_word]), told[counter_word],
           told[date_seen_word] != 0};
  dates_ = told[dates_word] != 0 ? DatePositions::counted : DatePositions::none;
  entered_.reset();
  show({});
  if (told[used_word] == before_first_field) return 0;
  const ErrorKeeper keeper(api);
  FieldStart again;
  enter_field(again);
  current += std::min<std::size_t>(told[used_word], buffer.size());
  return 0;
}

}  // namespace

Stream zrcdrd(const std::shared_ptr<ZRCATSTATE>& catalog, RecordRef& record,
              const FieldSelection& selection, MoveMode lock) {
  const bool needs_to_be_alone = catalog->shared_access || selection.kind.has(Select::exclusive);
  if (catalog->exclusive_read || (catalog->readers > 0 && needs_to_be_alone)) {
    zreserr(catalog->api, Error::record_stream_open, open_site);
    return nullptr;
  }
  CatalogDriver& driver = zrcvsw(*catalog);
  const bool own = selection.kind.has(Select::own_record);
  if (own) record = {own_record_id};
  Bytes bytes;
  if ((own ? driver.read_own(lock, bytes) : driver.read(record, lock, bytes)) != 0) {
    const ErrorKeeper keeper(catalog->api);
    driver.release();
    return nullptr;
  }
  return std::make_unique<RecordStream>(catalog, record.id, std::move(bytes), selection,
                                        lock.has_any(lock_bits));
}

int zrcdgnxt(ZRFILE* stream, FieldStart& start, DatePositions dates) {
  // The class is final, so comparing the type is enough, and cheaper than a cast that searches.
  if (typeid(*stream) != typeid(RecordStream)) {
    return fail(stream->api, Error::bad_argument, next_field_site);
  }
  return static_cast<RecordStream*>(stream)->next_field(start, dates);
}

std::uint32_t zrcrfblo(ZRFILE* stream) {
  return static_cast<std::uint32_t>(platform::load_number(read_block(stream)));
}

std::optional<std::pair<std::string_view, std::string_view>> stored_names(ByteView record,
                                                                          std::size_t id_width) {
  // Every read of a record looks at its names, so the header's other fields, which have fixed
  // sizes, are stepped over without being parsed.
  ByteReader in(record);
  std::optional<std::string_view> name;
  std::optional<std::string_view> filters;
  while (!name || !filters) {
    if (in.remaining() < id_width) return std::nullopt;
    const auto id = static_cast<FieldId>(in.number(id_width));
    if (!is_header_field(id)) return std::nullopt;
    if (id == field::name) {
      name = in.terminated_text();
    } else if (id == field::filters) {
      filters = in.terminated_text();
    } else {
      in.skip(fixed_size(id, id_width));
    }
  }
  return std::pair(*name, *filters);
}

FieldWriter::FieldWriter(ZRAPIH* api, const ZRCATINFO& info)
    : api_(api), id_width_(info.field_id_width()) {
  bytes_.reserve(2 * info.slot_size);
}

int FieldWriter::refuse(Error error) { return fail(api_, failure_ = error, add_field_site); }

// Every record is put together here a field at a time, so the few bytes of a number are pushed
// rather than made room for and then filled.
void FieldWriter::append(FieldId id, std::string_view value) {
  const auto push = [&](std::size_t number, std::size_t width) {
    for (std::size_t byte = width; byte-- > 0;) {
      bytes_.push_back(static_cast<std::uint8_t>(number >> 8 * byte));
    }
  };
  push(id, id_width_);
  if (id == field::binary) push(value.size(), binary_length_size);
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  seen_ |= bit_of(id);
  if (!is_header_field(id)) ++field_count_;
}

int FieldWriter::add(FieldId id, std::string_view value) {
  if (failure_ != Error::none) return refuse(failure_);
  const bool repeated = (seen_ & bit_of(id)) != 0;
  if (id == field::end || id > largest_field_id(id_width_) ||
      (repeated && (is_header_field(id) || id == field::binary))) {
    return refuse(Error::bad_field_id);
  }
  if (id == field::binary) {
    if (value.size() > std::numeric_limits<std::uint16_t>::max()) {
      return refuse(Error::value_does_not_fit);
    }
    append(id, value);
  } else if (const std::size_t size = fixed_size(id, id_width_); size != 0) {
    if (value.size() != size) return refuse(Error::bad_field_value);
    append(id == field::packed_date ? field::date : id, value);
  } else if (value.find('\0') != std::string_view::npos) {
    return refuse(Error::bad_field_value);
  } else if (id == field::date && !repeated) {
    return add_number(field::packed_date, zrudston(value));
  } else if (id != field::date || !value.empty()) {  // An empty one would read as a packed date.
    append(id, value);
    bytes_.push_back(0);
  }
  return 0;
}

int FieldWriter::add_number(FieldId id, std::uint32_t value) {
  std::array<std::uint8_t, sizeof value> bytes{};
  const ByteSpan stored = ByteSpan(bytes).first(fixed_size(id, id_width_));
  platform::store_number(stored, value);
  if (platform::load_number(stored) != value) return refuse(Error::bad_field_id);
  return add(id, text_of(stored));
}

std::optional<EncodedRecord> FieldWriter::finished() {
  const std::uint32_t header = seen_ & header_group;
  if (failure_ == Error::none &&
      ((seen_ & bit_of(field::time)) == 0 || (header != 0 && header != header_group))) {
    failure_ = Error::bad_field_id;
  }
  if (failure_ == Error::none) return EncodedRecord{bytes_, field_count_, header != 0};
  refuse(failure_);
  return std::nullopt;
}

int FieldWriter::store(ZRCATSTATE& catalog, RecordRef& record, std::optional<std::string> key) {
  auto encoded = finished();
  if (!encoded) return -1;
  encoded->key = std::move(key);
  return zrcvsw(catalog).write(record, *encoded);
}

int FieldWriter::store_as_own(ZRCATSTATE& catalog) {
  const auto encoded = finished();
  return encoded ? zrcvsw(catalog).write_own(*encoded) : -1;
}

}  // namespace orvex
