// Field definitions: how each catalog field of a collection is indexed. They are stored as the
// text of the catalog's own record:
//
//   CSI $ w                                          start
//   CSI number;p1;field;treatment;p4 SP w            an element ...
//       name  control sequences  CSI ! w             ... whose name and sequences are optional
//   CSI # w                                          end
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/stream.h"
#include "engine/store/collection.h"

namespace orvex {

struct FieldDefinition {
  static constexpr std::uint16_t not_indexed = 0xFFE9;
  static constexpr std::uint16_t indexed_as_date = 0xFFEF;

  /// 0: the default for fields without an element of their own.
  std::uint16_t number = 0;
  std::uint16_t p1 = 0;
  std::uint16_t field = 0;
  std::uint16_t treatment = 0;
  std::int32_t p4 = 0;
  std::string name;
  /// As written, each beginning with CSI.
  std::vector<std::string> attributes;
};

class ZRDTD {
 public:
  /// Parses the text. Errors: 12 syntax, 13 a name too long, 16 a number or name used twice.
  static std::optional<ZRDTD> zrdtdpar(ZRFILE& text);

  const std::vector<FieldDefinition>& zrdtdele() const { return elements_; }
  /// The element for a field: its own, else the default one, else null.
  const FieldDefinition* zrdtdefi(std::uint16_t field) const;
  /// Finds an attribute by its code, intermediate byte * 256 + final byte, in the element or else
  /// in the default one. Empty when neither has it.
  std::string_view zrdtdfat(const FieldDefinition& element, int code) const;

 private:
  Error check(const FieldDefinition& element) const;
  const FieldDefinition* default_element() const;

  std::vector<FieldDefinition> elements_;
};

/// Loads a collection's definitions into it. Error 89 when it has none.
int zrdtdlod(ZRBOOK& book);

/// Borrow the definitions ("freeze"; null with error 89 when there are none) and give them back
/// ("thaw"), by the collection's record or its handle.
const ZRDTD* zrdtdfrz(ZRBOOK& book);
int zrdtdthw(ZRBOOK& book);
const ZRDTD* zrdtdbhf(ZRAPIH* api, ZRBHANDLE collection);
int zrdtdbht(ZRAPIH* api, ZRBHANDLE collection);

}  // namespace orvex
