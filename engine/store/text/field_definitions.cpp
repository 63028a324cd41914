/*
 * Turns the text of a collection's definitions record into a table of elements, answers look-ups
 * in it and lends it out. zrdtdlod opens the record and zrdtdpar pulls tokens from it, checking
 * each element against those before it; the finished table is then attached to the collection's
 * record as a shared constant object. Borrowers get a plain pointer and raise a count, which must
 * be lowered again by the matching return call. Look-ups that find nothing of their own fall back
 * on the element numbered 0.
 */
#include "engine/store/text/field_definitions.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/base/tokens.h"
#include "engine/store/catalog/access.h"
#include "engine/store/occurrence.h"
#include "engine/store/text/control_sequences.h"

namespace orvex {
namespace {

constexpr Site parse_site{1600};
constexpr Site borrow_site{1606};
constexpr Site return_site{1607};
constexpr std::size_t element_parameters = 5;

enum class Kind { start, element_start, name, attribute, element_end, end, end_of_record, faulty };

struct Token {
  Kind kind;
  std::string text{};
  std::vector<std::int32_t> parameters{};
};

// Expects the CSI to have been read already. A sequence counts as an attribute unless it ends in
// "w" with one of the four intermediates below.
Token read_sequence(ZRFILE& text) {
  ControlSequence sequence;
  SequenceCopy copy;
  if (zrucseq(&text, sequence, element_parameters, &copy) < 0) return {Kind::faulty};
  Token token{Kind::attribute, std::move(copy.text), std::move(sequence.parameters)};
  if (sequence.final_byte != 'w') return token;
  if (sequence.intermediate == '$') token.kind = Kind::start;
  if (sequence.intermediate == ' ') token.kind = Kind::element_start;
  if (sequence.intermediate == '!') token.kind = Kind::element_end;
  if (sequence.intermediate == '#') token.kind = Kind::end;
  return token;
}

// Skips blanks and control bytes, but not an escape, which with "[" is the two-byte form of CSI. A
// name stops before the next blank, escape or CSI and leaves it in the stream for the next call.
Token next_token(ZRFILE& text) {
  int c = zrfgetc(&text);
  while (c != no_byte && c <= ' ' && c != escape) c = zrfgetc(&text);
  if (c == no_byte) return {Kind::end_of_record};
  if (c == escape) return zrfgetc(&text) == '[' ? read_sequence(text) : Token{Kind::faulty};
  if (c == csi) return read_sequence(text);
  Token name{Kind::name, {static_cast<char>(c)}};
  while ((c = zrfpbuf(&text)) > ' ' && c != csi) name.text += static_cast<char>(zrfgetc(&text));
  return name;
}

std::optional<FieldDefinition> read_element(ZRFILE& text, std::vector<std::int32_t> parameters) {
  // Absent parameters become 0 and extra ones are cut, so every index below is in range: 3;1;20
  // gives number 3, p1 1, field 20, treatment 0 and p4 0.
  parameters.resize(element_parameters);
  const auto word = [&](std::size_t n) { return static_cast<std::uint16_t>(parameters[n]); };
  FieldDefinition element{word(0), word(1), word(2), word(3), parameters.back()};
  Token token = next_token(text);
  // A name is taken only ahead of the attributes; one that comes later ends the loop and makes the
  // element faulty.
  if (token.kind == Kind::name) element.name = std::exchange(token, next_token(text)).text;
  for (; token.kind == Kind::attribute; token = next_token(text)) {
    element.attributes.push_back(std::move(token.text));
  }
  if (token.kind != Kind::element_end) return std::nullopt;
  return element;
}

int code_of(std::string_view attribute) {
  // An attribute holds at least its CSI and final byte, so two bytes can be taken. One ending in
  // "$p" has the code 36 * 256 + 112 = 9328; one ending in "m" after a digit has just 109.
  const ByteView end = bytes_of(attribute).last(2);
  return static_cast<int>(control::is_intermediate(end.front()) ? platform::load_number(end)
                                                                : end.back());
}

}  // namespace

std::optional<ZRDTD> ZRDTD::zrdtdpar(ZRFILE& text) {
  const auto refuse = [&](Error error) {
    // A failed read can look like bad syntax here, so no syntax error is raised on top of it.
    if (!text.failed()) zreserr(text.api, error, parse_site);
    return std::nullopt;
  };
  if (next_token(text).kind != Kind::start) return refuse(Error::syntax);
  ZRDTD table;
  Token token = next_token(text);
  for (; token.kind == Kind::element_start; token = next_token(text)) {
    auto element = read_element(text, std::move(token.parameters));
    const Error fault = element ? table.check(*element) : Error::syntax;
    if (fault != Error::none) return refuse(fault);
    table.elements_.push_back(std::move(*element));
  }
  if (token.kind != Kind::end || next_token(text).kind != Kind::end_of_record ||
      table.elements_.empty()) {
    return refuse(Error::syntax);
  }
  return table;
}

Error ZRDTD::check(const FieldDefinition& element) const {
  if (element.name.size() > longest_word) return Error::too_long;
  if (element.number != 0 && element.field < zones::lowest) return Error::syntax;
  // The element is not in the table yet, so it meets only earlier ones. Number 0 is compared too,
  // which allows one default at most; empty names may repeat.
  const bool repeats = std::ranges::any_of(elements_, [&](const FieldDefinition& other) {
    return other.number == element.number || (!other.name.empty() && other.name == element.name);
  });
  return repeats ? Error::busy : Error::none;
}

const FieldDefinition* ZRDTD::default_element() const {
  const auto found = std::ranges::find(elements_, 0, &FieldDefinition::number);
  return found == elements_.end() ? nullptr : &*found;
}

const FieldDefinition* ZRDTD::zrdtdefi(std::uint16_t field) const {
  // Several elements may share a field; the first in the record's order wins.
  for (const auto& element : elements_) {
    if (element.number != 0 && element.field == field) return &element;
  }
  return default_element();
}

std::string_view ZRDTD::zrdtdfat(const FieldDefinition& element, int code) const {
  // The element's own attribute hides the default's. The view returned points into the stored
  // string, so it lives no longer than that.
  for (const auto* candidate : {&element, default_element()}) {
    if (!candidate) continue;
    const auto found = std::ranges::find(candidate->attributes, code, code_of);
    if (found != candidate->attributes.end()) return *found;
  }
  return {};
}

int zrdtdlod(ZRBOOK& book) {
  Stream text;
  std::uint32_t written = 0;
  if (zrbdtrd(book.api, book, text, written) != 0) return -1;
  auto table = ZRDTD::zrdtdpar(*text);
  if (!table) return -1;
  // Reached only after a full parse, so a faulty record leaves the earlier definitions in place.
  book.definitions = std::make_shared<const ZRDTD>(std::move(*table));
  return zrfclose(std::move(text));
}

const ZRDTD* zrdtdfrz(ZRBOOK& book) {
  if (book.definitions) {
    ++book.definitions_lent;
  } else {
    zreserr(book.api, Error::document_unreadable, borrow_site);
  }
  return book.definitions.get();
}

int zrdtdthw(ZRBOOK& book) {
  if (book.definitions_lent == 0) return fail(book.api, Error::bad_argument, return_site);
  --book.definitions_lent;
  return 0;
}

// The pin lasts only for this call, while the loan goes on until zrdtdbht is called for the same
// collection.
const ZRDTD* zrdtdbhf(ZRAPIH* api, ZRBHANDLE collection) {
  const Pinned<ZRBOOK> book(api, collection, borrow_site);
  return book ? zrdtdfrz(*book) : nullptr;
}

int zrdtdbht(ZRAPIH* api, ZRBHANDLE collection) {
  const Pinned<ZRBOOK> book(api, collection, return_site);
  return book ? zrdtdthw(*book) : -1;
}

}  // namespace orvex
