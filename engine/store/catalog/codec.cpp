#include "engine/store/catalog/codec.h"

#include <algorithm>

#include "engine/base/dates.h"
#include "engine/base/translation.h"

namespace orvex {
namespace {

constexpr Site name_site{67};
constexpr Site read_site{1117};
constexpr Site size_site{1235};

constexpr std::size_t word_size = 4;
// Besides its two texts and the ids: two times, the header flags and two NULs.
constexpr std::size_t header_overhead = 12;
constexpr std::size_t header_id_count = 7;  // The text field's value counts as one.

bool is_written(const ZRCFLD& entry, bool file_date) {
  return entry.id != field::end && !(file_date && entry.id == field::date);
}

// Whole records are held to the limits even in a catalog that lets rewritten ones grow.
Error check_size(const ZRCATINFO& info, const ZRCREC& record, const std::optional<ZRCHDR>& stored,
                 bool file_date) {
  const std::size_t width = info.field_id_width();
  std::size_t size = width + word_size;
  if (stored) {
    size = stored->name.size() + stored->filters.size() + header_id_count * width + header_overhead;
  }
  std::size_t count = file_date ? 1 : 0;
  size += count * word_size;
  bool date_seen = false;
  for (const ZRCFLD& entry : record.fields) {
    if (is_header_field(entry.id) || entry.id > largest_field_id(width)) return Error::bad_field_id;
    if (!is_written(entry, file_date)) continue;
    ++count;
    if (entry.id == field::date && !std::exchange(date_seen, true)) {
      size += word_size;
    } else {
      size += entry.value.size() + (entry.id == field::binary ? 0 : 1);
    }
  }
  const bool fits = count <= info.most_fields && size + width * count <= info.most_record_data;
  return fits ? Error::none : Error::value_does_not_fit;
}

void add_header(FieldWriter& writer, const ZRCHDR& stored) {
  writer.add(field::name, stored.name);
  writer.add_number(field::modified, stored.modified);
  writer.add(field::filters, stored.filters);
  writer.add_number(field::text_field, stored.text_field);
  writer.add_number(field::header_flags, stored.flags.word());
  if (stored.flags.has(HeaderFlag::file_date)) {
    writer.add_number(field::packed_date, zrudnix(stored.modified, Date::file_time));
  }
}

bool read_header_text(ZRFILE* fields, std::string& text) {
  text = text_of(read_block(fields));
  return text.size() <= longest_header_text;
}

// The header flags come last and complete the header.
bool read_header_field(ZRFILE* fields, FieldId id, ZRCREC& record, ZRCHDR& header) {
  if (id == field::time) {
    record.time = zrcrfblo(fields);
    return true;
  }
  if (record.header) return false;
  if (id == field::name) return read_header_text(fields, header.name);
  if (id == field::filters) return read_header_text(fields, header.filters);
  const std::uint32_t number = zrcrfblo(fields);
  if (id == field::modified) header.modified = number;
  if (id == field::text_field) header.text_field = static_cast<FieldId>(number);
  if (id == field::header_flags) {
    header.flags = Flags<HeaderFlag>::from_word(number);
    record.header = std::move(header);
  }
  return true;
}

int ended_normally(ZRAPIH* api) { return zregerr(api) == Error::end_of_data ? zrecall(api) : -1; }

int read_head(ZRFILE* fields, ZRCREC& record) {
  ZRAPIH* api = fields->api;
  ZRCHDR header;
  Position before(zrftsize(fields));
  for (FieldStart start;;) {
    zrftell(fields, before.data());
    if (zrcdgnxt(fields, start, date_positions_of(record)) != 0) return ended_normally(api);
    if (!is_header_field(start.id)) return zrfseek(fields, before.data());
    if (!read_header_field(fields, start.id, record, header)) {
      return fail(api, Error::catalog_inconsistent, read_site);
    }
  }
}

}  // namespace

int zrcofmt(ZRCATSTATE& catalog, ZRCREC& record, WriteKind kind) {
  ZRAPIH* api = catalog.api;
  const bool whole = kind == WriteKind::whole;
  std::optional<ZRCHDR> stored;
  if (record.header) {
    if (whole && std::ranges::count(record.fields, field::date, &ZRCFLD::id) == 0) {
      record.header->flags.set(HeaderFlag::file_date);
    }
    stored = stored_header(api, *record.header);
    if (!stored) return -1;
  }
  const bool dates_give_way = whole && stored && stored->flags.has(HeaderFlag::file_date);
  const Error misfit =
      whole ? check_size(catalog.info, record, stored, dates_give_way) : Error::none;
  if (misfit != Error::none) return fail(api, misfit, size_site);

  FieldWriter writer(api, catalog.info);
  record.time = static_cast<std::uint32_t>(zrutime());
  writer.add_number(field::time, record.time);
  if (stored) add_header(writer, *stored);
  for (const ZRCFLD& entry : record.fields) {
    if (is_written(entry, dates_give_way)) writer.add(entry.id, entry.value);
  }
  RecordRef written{record.id, record.status};
  const int result = writer.store(
      catalog, written, stored ? std::optional(lookup_key(*stored, record.status)) : std::nullopt);
  record.id = written.id;
  return result;
}

int zrcifmt(const std::shared_ptr<ZRCATSTATE>& catalog, ZRCREC& record,
            const FieldSelection& selection, MoveMode lock, Stream& fields) {
  record.header.reset();
  record.fields.clear();
  record.time = 0;
  const Flags<Select> added = selection.wants_stream() ? Select::header : every_field.kind;
  RecordRef found{record.id};
  Stream stream = zrcdrd(catalog, found, {selection.kind | added, selection.ids}, lock);
  if (!stream) return -1;
  record.status = found.status;
  if (read_head(stream.get(), record) != 0) return -1;
  if (record.header && zrctncs(catalog->api, *record.header) != 0) return -1;
  if (!selection.wants_stream()) return zrfclose(std::move(stream));
  fields = std::move(stream);
  return 0;
}

int zrcifmt(const std::shared_ptr<ZRCATSTATE>& catalog, ZRCREC& record, MoveMode lock) {
  Stream fields;
  if (zrcifmt(catalog, record, every_field, lock, fields) != 0) return -1;
  return read_fields(fields.get(), record) == 0 ? zrfclose(std::move(fields)) : -1;
}

int read_fields(ZRFILE* fields, ZRCREC& record) {
  for (FieldStart start; zrcdgnxt(fields, start, date_positions_of(record)) == 0;) {
    if (is_header_field(start.id)) return fail(fields->api, Error::catalog_inconsistent, read_site);
    record.fields.push_back({start.id, std::string(text_of(read_block(fields))), start.position});
  }
  return ended_normally(fields->api);
}

int zrcti(ZRAPIH* api, std::string_view name, std::string& stored) {
  if (name.size() > longest_header_text) return fail(api, Error::value_does_not_fit, name_site);
  stored = name;
  return 0;
}

int to_stored_text(ZRAPIH* api, std::string_view text, std::string& stored) {
  const std::size_t room = longest_header_text + 1;
  return zrnttr(api, text, stored, room, Translate::inward, CharacterSet::ascii) < 0 ? -1 : 0;
}

int from_stored_text(ZRAPIH* api, std::string& text) {
  const std::string stored = std::move(text);
  const std::size_t room = longest_header_text + 1;
  return zrnttr(api, stored, text, room, Translate::outward, CharacterSet::ascii) < 0 ? -1 : 0;
}

std::optional<ZRCHDR> stored_header(ZRAPIH* api, const ZRCHDR& header) {
  ZRCHDR stored{header.modified, header.text_field, header.flags};
  if (zrcti(api, header.name, stored.name) != 0) return std::nullopt;
  if (to_stored_text(api, header.filters, stored.filters) != 0) return std::nullopt;
  return stored;
}

std::string lookup_key(const ZRCHDR& stored, StatusBits status) {
  return status.has(RecordStatus::container) ? stored.name : stored.name + stored.filters;
}

}  // namespace orvex
