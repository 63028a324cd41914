/*
 * Turns a document's text and its catalog record into entries for the sink. Words of running text
 * pass through the scanner, while names, dates and lengths go to the sink directly. When there is
 * a text, zrivtxti must run before zrivcati, because it starts length_ anew; zrivcati then adds
 * the scanned fields, enters the total and clears it. Both take the number from document_number,
 * so that text and fields fall under the same document.
 */
#include "engine/store/text/text_machine.h"

#include <algorithm>

#include "engine/base/dates.h"
#include "engine/base/text.h"
#include "engine/base/translation.h"
#include "engine/store/key_form.h"
#include "engine/store/text/field_definitions.h"

namespace orvex {
namespace {

constexpr std::string_view uncounted_text = "\x1B[3v";

}  // namespace

// The end mark is refused as the first byte, but the separator anywhere in the word.
bool fits_in_key(std::string_view word) {
  return !word.empty() && word.front() != KeyForm::end_mark &&
         word.find(KeyForm::separator) == word.npos;
}

std::int32_t document_number(const ZRCREC& record, Flags<CatalogFlag> catalog_flags) {
  if (!catalog_flags.has(CatalogFlag::numbered_by_filters) || !record.header) return record.id;
  const std::string_view filters = record.header->filters;
  std::int32_t number = 0;
  // Reads the digits at the end of the filter list: "x42" gives 42. In a list of digits alone
  // nothing is found, and npos + 1 wraps to 0, which takes the whole list.
  zrufscnl(filters.substr(filters.find_last_not_of("0123456789") + 1), "", number);
  // 0 would pass for a stop word, and the largest number for the end of the sort data.
  return number > 0 && number < no_document ? number : record.id;
}

std::unique_ptr<ZRIVM> ZRIVM::zrivmini(ZRAPIH* api, ZRSTOPSET& set, const Settings& settings,
                                       WordSink& sink) {
  // The tables stay in the set, so later machines share them and their keep_accents has no effect.
  // They must be there before the constructor runs, since it dereferences them.
  if (!set.tables) set.tables = zruccini(api, set.overrides, settings.keep_accents);
  return set.tables ? std::make_unique<ZRIVM>(api, set, settings, sink) : nullptr;
}

ZRIVM::ZRIVM(ZRAPIH* api, const ZRSTOPSET& set, const Settings& settings, WordSink& sink)
    : api_(api),
      tables_(*set.tables),
      settings_(settings),
      highest_zone_(KeyForm(settings.catalog_flags.word()).highest_zone()),
      sink_(sink),
      scanner_(set, highest_zone_, sink) {}

int ZRIVM::zrivtxti(ZRFILE& text, const ZRCREC& record, std::int32_t base, PositionMarks* marks) {
  const std::int32_t document = document_number(record, settings_.catalog_flags);
  const Zone zone = record.header->text_field;
  length_ = 0;
  if (index_name(*record.header, {document, base + 1}) != 0) return -1;
  // The name has been entered by now, so a document whose text zone is out of range can still be
  // found by name.
  if (zone < zones::lowest || zone > highest_zone_) return 0;
  scanner_.zriatfdi({zone, document, settings_.text_offset, base, marks});
  if (scan_attributes(definitions ? definitions->zrdtdefi(zone) : nullptr) != 0) return -1;
  const int result = scanner_.zriatnet(text);
  length_ = settings_.text_offset + scanner_.length();
  return result;
}

int ZRIVM::index_name(const ZRCHDR& header, Occurrence at) {
  if (tables_.excludes_field(zones::name)) return 0;
  std::string name;
  zrnttr(api_, header.name, name, unlimited_room, Translate::inward, CharacterSet::ascii);
  // Cut after the translation, so that the limit and the key check apply to the bytes that are
  // stored.
  name.resize(std::min(name.size(), longest_word));
  return fits_in_key(name) ? sink_.zriscnd({&zones::name, 1}, name, at) : 0;
}

int ZRIVM::zrivcati(const ZRCREC& record, std::int32_t base) {
  const std::int32_t document = document_number(record, settings_.catalog_flags);
  int result = 0;
  bool dated = false;
  for (const auto& field : record.fields) {
    dated = dated || field.id == zones::date;
    result = index_field(field, document, base);
    if (result != 0) break;
  }
  // Cleared even when a field has failed, or the next record without a text would inherit this
  // length.
  const std::int64_t length = std::exchange(length_, 0);
  if (result != 0 || (!dated && index_value(zones::date, document, base) != 0)) return -1;
  return index_value(zones::length, document, base + length);
}

int ZRIVM::index_field(const ZRCFLD& field, std::int32_t document, std::int32_t base) {
  if (field.id < zones::lowest || field.id > highest_zone_ || field.id == field::binary) return 0;
  // Dates come before the test for an empty value, so an empty date field still gets an entry,
  // where other empty fields are skipped.
  if (field.id >= zones::first_date && field.id <= zones::date)
    return index_date(field, document, base);
  const auto* element = definitions ? definitions->zrdtdefi(field.id) : nullptr;
  const auto treatment = element ? element->treatment : 0;
  if (field.value.empty() || treatment == FieldDefinition::not_indexed) return 0;
  if (treatment == FieldDefinition::indexed_as_date) return index_date(field, document, base);

  scanner_.zriatfdi({field.id, document, field.position, base});
  const bool excluded = tables_.excludes_field(field.id);
  // An excluded field is still scanned, but with this mode sequence in place of its element's own.
  // Either must follow zriatfdi, which starts the field, and precede the value.
  if ((excluded ? scan(uncounted_text) : scan_attributes(element)) != 0) return -1;
  const int result = scan(field.value);
  length_ += scanner_.length();
  return result;
}

int ZRIVM::index_date(const ZRCFLD& field, std::int32_t document, std::int32_t base) {
  // A date is stored as a position: with base 0, "19940905" is entered at 19940905. Results below
  // 0 become 0.
  const std::int32_t date = std::clamp(zrudston(field.value, Date::number), 0, last_date_number);
  return index_value(field.id, document, std::int64_t{base} + date);
}

int ZRIVM::index_value(Zone zone, std::int32_t document, std::int64_t value) {
  // The callers add in 64 bits, so a sum too large for a position is capped here instead of
  // wrapping in the cast.
  const auto position = static_cast<std::int32_t>(std::min<std::int64_t>(value, highest_position));
  return sink_.zriscnd({&zone, 1}, zone == zones::date ? date_word : value_word,
                       {document, position});
}

int ZRIVM::scan(std::string_view text) { return scanner_.zriatnet(*zrfstro(api_, text)); }

/// The element's sequences for zones and for modes are read as if the text began with them.
int ZRIVM::scan_attributes(const FieldDefinition* element) {
  if (!element) return 0;
  // An element can only have come from definitions, so that pointer is set here.
  return scan(std::string(definitions->zrdtdfat(*element, 's'))
                  .append(definitions->zrdtdfat(*element, 'v')));
}

}  // namespace orvex
