// The index-time machine: turns a document and its catalog record into entries for a word sink.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/store/catalog/format.h"
#include "engine/store/text/document_scanner.h"

namespace orvex {

class ZRDTD;
struct FieldDefinition;

/// The number under which a record's document is indexed.
std::int32_t document_number(const ZRCREC& record, Flags<CatalogFlag> catalog_flags);

class ZRIVM {
 public:
  struct Settings {
    Flags<CatalogFlag> catalog_flags;
    /// The position at which a document's text begins.
    std::int32_t text_offset = 0;
    bool keep_accents = false;
  };

  /// Makes a machine, and the set's tables if it has none yet. The set and the sink must outlive
  /// it. Null on failure.
  static std::unique_ptr<ZRIVM> zrivmini(ZRAPIH* api, ZRSTOPSET& set, const Settings& settings,
                                         WordSink& sink);
  ZRIVM(ZRAPIH* api, const ZRSTOPSET& set, const Settings& settings, WordSink& sink);

  /// Borrowed from the collection, if it has any.
  const ZRDTD* definitions = nullptr;

  // Both add `base` to every position, and return 0, or -1 when the sink fails or the positions
  // run out (error 13).

  /// Indexes the text of a record's document.
  int zrivtxti(ZRFILE& text, const ZRCREC& record, std::int32_t base,
               PositionMarks* marks = nullptr);
  /// Indexes the record's fields, after the text if there is one, and ends the document with its
  /// date and length.
  int zrivcati(const ZRCREC& record, std::int32_t base);

  /// Forgets the text of a document that will not be ended.
  void abandon_document() { length_ = 0; }

 private:
  int index_name(const ZRCHDR& header, Occurrence at);
  int index_field(const ZRCFLD& field, std::int32_t document, std::int32_t base);
  int index_date(const ZRCFLD& field, std::int32_t document, std::int32_t base);
  int index_value(Zone zone, std::int32_t document, std::int64_t value);
  int scan(std::string_view text);
  int scan_attributes(const FieldDefinition* element);

  ZRAPIH* api_;
  const ZRIVMTAB& tables_;
  Settings settings_;
  Zone highest_zone_;
  WordSink& sink_;
  DocumentScanner scanner_;
  /// The positions that the current document has taken up so far.
  std::int64_t length_ = 0;
};

/// Whether a word that no scanner has cut can be part of a key.
bool fits_in_key(std::string_view word);

}  // namespace orvex
