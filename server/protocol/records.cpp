// On the wire a number is 4 bytes, big-endian; a text is its length, its bytes and zeros up to a
// multiple of 4.
//
//   okv_start       user, call-back program, password, link speed, no-call-back flag
//   okv_search      key, maximum hits, count, that many collections, query
//   okv_results     count, status, that many lines
//   okv_get_doc     key, collection, name
//   okv_doc_return  status, length, hunk size, hunk count
//   okv_doc_hunk    status, size, index, that many bytes (padded, but with no length of their own)
//   okv_dataset     status, count, and for each dataset:
//                     entry count, name, and for each entry: full name, collection, label, zone
//   okv_literals    count, that many terms
//   okv_comments    length, a text no longer than that
#include "server/protocol/records.h"

#include <algorithm>
#include <cstdarg>
#include <limits>

namespace okv {
namespace {

constexpr std::size_t unlimited = std::numeric_limits<int>::max();

// Encodes or decodes the fields of one record, whichever the stream does. After a failure the
// remaining fields are left alone. Memory grows with the bytes that have arrived, never with a
// count that the peer merely claims.
class Fields {
 public:
  explicit Fields(XDR* xdr) : xdr_(xdr), active_(xdr->x_op != XDR_FREE) {}

  bool ok() const { return active_ || xdr_->x_op == XDR_FREE; }

  void number(int& value) { active_ = active_ && xdr_int(xdr_, &value); }
  void number(std::uint32_t& value) { active_ = active_ && xdr_u_int(xdr_, &value); }

  /// Passes `present` when encoding; returns the count that is on the wire.
  std::size_t count(std::size_t present, std::size_t limit) {
    auto value = static_cast<std::uint32_t>(present);
    number(value);
    active_ = active_ && value <= limit;
    return active_ ? value : 0;
  }

  template <typename Container>
  void bytes(Container& data, std::size_t size) {
    constexpr std::size_t step = 1 << 17;  // A multiple of 4: only the last step is padded.
    if (decoding()) data.clear();
    for (std::size_t done = 0; active_ && done < size; done += step) {
      const std::size_t piece = std::min(step, size - done);
      if (decoding()) data.resize(done + piece);
      active_ = xdr_opaque(xdr_, reinterpret_cast<char*>(data.data()) + done, piece);
    }
  }

  // A text ends at a zero byte, so that what is checked is what the system calls will see.
  void text(std::string& value, std::size_t limit = unlimited) {
    const std::size_t length = std::min(value.find('\0'), value.size());
    bytes(value, count(length, limit));
    if (decoding()) value.resize(std::min(value.find('\0'), value.size()));
  }

  template <typename Item, typename Code>
  void items(std::vector<Item>& list, std::size_t size, Code code) {
    if (decoding()) list.clear();
    for (std::size_t i = 0; active_ && i < size; ++i) {
      code(decoding() ? list.emplace_back() : list[i]);
    }
  }

  void texts(std::vector<std::string>& list, std::size_t size, std::size_t limit = unlimited) {
    items(list, size, [&](std::string& value) { text(value, limit); });
  }

 private:
  bool decoding() const { return xdr_->x_op == XDR_DECODE; }

  XDR* xdr_;
  bool active_;
};

void code_dataset(Fields& fields, Dataset& dataset) {
  const auto count = fields.count(dataset.entries.size(), max_dataset_entries);
  fields.text(dataset.name);
  fields.items(dataset.entries, count, [&](DatasetEntry& entry) {
    fields.text(entry.full_name);
    fields.text(entry.collection);
    fields.text(entry.label);
    fields.number(entry.zone);
  });
}

bool xdr_nothing(XDR*, Nothing*) { return true; }
bool xdr_number(XDR* xdr, int* number) { return xdr_int(xdr, number); }

// The RPC library calls every routine through one variadic type.
template <typename Record, bool (*routine)(XDR*, Record*)>
bool_t untyped(XDR* xdr, ...) {
  std::va_list arguments;
  va_start(arguments, xdr);
  auto* record = static_cast<Record*>(va_arg(arguments, void*));
  va_end(arguments);
  return routine(xdr, record);
}

}  // namespace

bool xdr_okv_start(XDR* xdr, okv_start* record) {
  Fields fields(xdr);
  fields.text(record->user, max_user_name);
  fields.number(record->callback_program);
  fields.text(record->password, max_encoded_password);
  fields.number(record->link_speed);
  fields.number(record->no_callback);
  return fields.ok();
}

bool xdr_okv_search(XDR* xdr, okv_search* record) {
  Fields fields(xdr);
  fields.number(record->key);
  fields.number(record->max_hits);
  const auto count = fields.count(record->collections.size(), max_collections);
  fields.texts(record->collections, count, max_searched_name);
  fields.text(record->query, max_query);
  return fields.ok();
}

bool xdr_okv_results(XDR* xdr, okv_results* record) {
  Fields fields(xdr);
  const auto count = fields.count(record->lines.size(), unlimited);
  fields.number(record->status);
  fields.texts(record->lines, count);
  return fields.ok();
}

bool xdr_okv_get_doc(XDR* xdr, okv_get_doc* record) {
  Fields fields(xdr);
  fields.number(record->key);
  fields.text(record->collection, max_fetched_collection);
  fields.text(record->name, max_document_name);
  return fields.ok();
}

bool xdr_okv_doc_return(XDR* xdr, okv_doc_return* record) {
  Fields fields(xdr);
  int status = static_cast<int>(record->status);
  fields.number(status);
  if (xdr->x_op == XDR_DECODE) record->status = DocumentStatus{status};
  fields.number(record->length);
  fields.number(record->hunk_size);
  fields.number(record->hunk_count);
  return fields.ok() && std::min({record->length, record->hunk_size, record->hunk_count}) >= 0;
}

bool xdr_okv_doc_hunk(XDR* xdr, okv_doc_hunk* record) {
  Fields fields(xdr);
  fields.number(record->status);
  const auto size = fields.count(record->bytes.size(), max_hunk);
  fields.number(record->index);
  fields.bytes(record->bytes, size);
  return fields.ok();
}

bool xdr_okv_dataset(XDR* xdr, okv_dataset* record) {
  Fields fields(xdr);
  fields.number(record->status);
  const auto count = fields.count(record->datasets.size(), max_datasets);
  fields.items(record->datasets, count, [&](Dataset& dataset) { code_dataset(fields, dataset); });
  return fields.ok();
}

bool xdr_okv_literals(XDR* xdr, okv_literals* record) {
  Fields fields(xdr);
  fields.texts(record->terms, fields.count(record->terms.size(), max_literals));
  return fields.ok();
}

bool xdr_okv_comments(XDR* xdr, okv_comments* record) {
  Fields fields(xdr);
  const auto length = fields.count(record->length, unlimited);
  if (xdr->x_op == XDR_DECODE) record->length = static_cast<int>(length);
  fields.text(record->text, length);
  return fields.ok();
}

Payload::Payload(const Nothing& nothing) : Payload(untyped<Nothing, xdr_nothing>, &nothing) {}
Payload::Payload(const int& number) : Payload(untyped<int, xdr_number>, &number) {}
Payload::Payload(const okv_start& record) : Payload(untyped<okv_start, xdr_okv_start>, &record) {}
Payload::Payload(const okv_search& record)
    : Payload(untyped<okv_search, xdr_okv_search>, &record) {}
Payload::Payload(const okv_results& record)
    : Payload(untyped<okv_results, xdr_okv_results>, &record) {}
Payload::Payload(const okv_get_doc& record)
    : Payload(untyped<okv_get_doc, xdr_okv_get_doc>, &record) {}
Payload::Payload(const okv_doc_return& record)
    : Payload(untyped<okv_doc_return, xdr_okv_doc_return>, &record) {}
Payload::Payload(const okv_doc_hunk& record)
    : Payload(untyped<okv_doc_hunk, xdr_okv_doc_hunk>, &record) {}
Payload::Payload(const okv_dataset& record)
    : Payload(untyped<okv_dataset, xdr_okv_dataset>, &record) {}
Payload::Payload(const okv_literals& record)
    : Payload(untyped<okv_literals, xdr_okv_literals>, &record) {}
Payload::Payload(const okv_comments& record)
    : Payload(untyped<okv_comments, xdr_okv_comments>, &record) {}

}  // namespace okv
