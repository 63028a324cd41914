/*
 * Keeps the hits of a search as a pair of objects in a multi-object file and reads them back for
 * later queries. A list is first created empty, and the number of its index object becomes the id
 * by which the other calls find both objects. Writing encodes the hits collection by collection
 * into the data object, which settles where each hit lies, and only then adds the index entries
 * that refer to those places. Reading needs no index entries: it goes to one collection's section
 * of the data and keeps the hits of one member.
 */
#include "engine/search/results/result_list.h"

#include <algorithm>
#include <array>

#include "engine/base/objects/records.h"
#include "engine/base/objects/session_store.h"
#include "engine/store/collection.h"

namespace orvex {
namespace {

constexpr Site find_site{327};
constexpr Site header_site{344};
constexpr Site read_site{357};

constexpr std::uint32_t magic = 0x5A525306;
constexpr std::size_t word_size = 4;
constexpr std::size_t index_record_size = 3 * word_size;
constexpr std::size_t header_words = 4;
constexpr std::size_t section_words = 9;
constexpr std::size_t unused_section_words = 4;

// The low byte is zero in a short document's word and in the mark, so decode_hit can refuse a word
// where it is not. Document 5 is stored as 0x500, and 0x7FFFFF as 0x80000000 and then 0x007FFFFF.
constexpr std::int32_t largest_short_document = 0x7FFFFE;
constexpr std::uint32_t long_document_mark = 0x80000000;
constexpr std::uint32_t count_bits = 0xFFFF;
constexpr std::uint32_t ascending_bit = 0x10000;
constexpr std::uint32_t low_byte = 0xFF;

struct ListObjects {
  int index;
  int data;
};

// An id out of range becomes object -1 and so ends in the same error as an id that is not found.
// The data object's number is read from where create_result_list put it, the second word of the
// second record.
std::optional<ListObjects> objects_of(ZRMF* file, int id) {
  const bool is_an_id = id > 0 && id < ZRMFFILE::DirectoryEntry::name_list_bit;
  RecordDescriptor index{
      .object = is_an_id ? zrmfoget(file, from_the_edge, ObjectType::result_index, id) : -1,
      .place = RecordPlace::at(2)};
  std::array<std::uint8_t, index_record_size> record{};
  if (index.object < 0 || zrmfxrio(file->api(), file, RecordIo::read, record, index) != 0) {
    zreserr(file->api(), Error::no_result_list, find_site);
    return std::nullopt;
  }
  return ListObjects{index.object, ByteReader(ByteView(record).subspan(word_size)).i32()};
}

int append(ZRMF* file, int object, Bytes& bytes) {
  RecordDescriptor described{.object = object, .place = RecordPlace::end()};
  return zrmfxrio(file->api(), file, RecordIo::write, bytes, described);
}

// Sorts the positions where they stand, so the caller's list changes too. The count shares its
// word with the ascending bit, and decode_hit takes only the low 16 bits as the count.
void encode_hit(const Hit& hit, std::span<PositionRecord> positions, ByteWriter& out) {
  if (hit.document > largest_short_document) out.u32(long_document_mark);
  out.i32(hit.document > largest_short_document ? hit.document : hit.document << 8);
  out.u32(hit.key);
  out.u32(hit.position_count | ascending_bit);
  std::ranges::sort(positions);
  for (const PositionRecord position : positions) out.u32(position);
}

Bytes encode_data(ZRAPIH* api, std::span<const ZRBHANDLE> collections, HitList& list) {
  const std::size_t head_words = header_words + section_words * collections.size();
  Bytes head;
  Bytes body;
  ByteWriter header(head);
  ByteWriter records(body);
  // Counts from the start of this block, so the numbers hold only if the data object was empty.
  // With one collection the head is 4 + 9 = 13 words and the first hit is record 14; with a short
  // document and two positions it takes 5 words, and the next is record 19.
  const auto next_record = [&] { return head_words + body.size() / word_size + 1; };
  header.u32(magic);
  header.u32(list.from_query ? 1 : 0);
  header.u32(0);
  header.u32(collections.size());

  for (std::size_t collection = 0; collection < collections.size(); ++collection) {
    const ErrorKeeper keeper(api);
    const Pinned<ZRBOOK> book(api, collections[collection], header_site);
    const std::uint16_t mask = book ? book->member_mask : 0;
    // Pointers, so that `list.hits` keeps its own order while the data references still reach the
    // hits themselves.
    std::vector<Hit*> own;
    for (Hit& hit : list.hits) {
      if (hit.collection() == collection && hit.document != 0) own.push_back(&hit);
    }
    // Puts the members one after the other: with mask 3, documents 9, 10, 13 and 17 are written as
    // 9, 13, 17, 10. A collection that cannot be pinned has mask 0 and plain document order.
    std::ranges::sort(own, {},
                      [mask](Hit* hit) { return std::pair(hit->document & mask, hit->document); });

    header.fill(unused_section_words * word_size);
    // Has to be taken before the hits are encoded. A collection without hits points at its closing
    // 0.
    header.u32(next_record());
    header.u32(own.size());
    std::uint32_t most_positions = 0;
    for (Hit* hit : own) {
      hit->data_reference = next_record();
      most_positions = std::max(most_positions, hit->position_count);
      encode_hit(*hit, std::span(list.positions).subspan(hit->first_position, hit->position_count),
                 records);
    }
    records.u32(0);
    header.u32(0);
    header.u32(most_positions);
    header.u16(book ? book->hash_bits : 0);
    header.u16(mask);
  }
  header.bytes(body);
  return head;
}

std::optional<StoredHit> decode_hit(ByteReader& in) {
  const std::uint32_t word = in.u32();
  StoredHit hit{word == long_document_mark ? in.i32() : static_cast<std::int32_t>(word >> 8), {}};
  in.skip(word_size);
  for (std::uint32_t count = in.u32() & count_bits; count > 0 && in.ok(); --count) {
    // A low byte of all ones marks a hit without a position of its own.
    if (const PositionRecord position = in.u32(); (position & low_byte) != low_byte) {
      hit.positions.push_back(position);
    }
  }
  // One check after the loop is enough, because the loop itself stops when the data runs out,
  // however large the count.
  if (!in.ok() || (word & low_byte) != 0 || hit.document <= 0) return std::nullopt;
  std::ranges::sort(hit.positions);
  return hit;
}

int decode_part(ZRAPIH* api, ByteView data, ListPart part, std::vector<StoredHit>& hits) {
  ByteReader in(data);
  if (const std::uint32_t first = in.u32(); first != magic) {
    return fail(api, (first & low_byte) == 0 ? Error::no_result_list : Error::wrong_kind,
                header_site);
  }
  in.skip(2 * word_size);
  const std::size_t collections = in.u32();
  in.skip((part.collection * section_words + unused_section_words) * word_size);
  const std::size_t first_record = in.u32();
  std::uint32_t count = in.u32();
  if (!in.ok() || part.collection >= collections)
    return fail(api, Error::no_result_list, header_site);

  in.seek((first_record - 1) * word_size);
  // `hits` is emptied only after the header has passed; a bad hit further on leaves those read
  // before it.
  for (hits.clear(); count > 0; --count) {
    auto hit = decode_hit(in);
    if (!hit) return fail(api, Error::no_result_list, read_site);
    const std::int32_t own_number = hit->document >> part.member_bits;
    // Other members share the section. With 2 member bits, 9 and 10 both shift to 2, and only
    // numbering the 2 again tells which belongs to this part.
    if (part.numbered(own_number) != hit->document) continue;
    hits.push_back({own_number, std::move(hit->positions)});
  }
  std::ranges::stable_sort(hits, {}, &StoredHit::document);
  return 0;
}

}  // namespace

// The data object is made first because the index header holds its number. The index object's own
// number is returned as the id and set as its link.
int create_result_list(ZRMF* file) {
  const int data = zrmfocrt(file, ObjectType::result_data, 0, ObjectKind::records, word_size);
  const int index = data < 0 ? -1
                             : zrmfocrt(file, ObjectType::result_index, 0, ObjectKind::records,
                                        index_record_size);
  const int slot = index < 0 ? -1 : zrmfropn(file, index, Open::write);
  if (slot < 0) return -1;
  Bytes headers;
  ByteWriter out(headers);
  for (const int word : {0, 0, 0, 0, data, 0}) out.i32(word);
  FirstFailure steps(file->api());
  steps.check(zrmfrput(file, slot, RecordPlace::at(1), headers) > 0);
  steps.check(zrmfsutp(file, slot, index) == 0);
  steps.check(zrmfrcls(file, slot) == 0);
  return steps.result() == 0 ? index : -1;
}

// The order matters: encoding the data sets the references that the index entries copy. The
// entries follow the order of `list.hits`, not that of the data.
int write_result_list(ZRMF* file, int id, std::span<const ZRBHANDLE> collections, HitList& list) {
  const auto objects = objects_of(file, id);
  if (!objects) return -1;
  Bytes data = encode_data(file->api(), collections, list);
  if (append(file, objects->data, data) != 0) return -1;
  if (list.from_query) return 0;
  Bytes index;
  ByteWriter out(index);
  for (const Hit& hit : list.hits) {
    for (const std::uint32_t word : {hit.data_reference, hit.key, hit.flags}) out.u32(word);
  }
  return append(file, objects->index, index);
}

// The data is deleted only once the index is gone, so an index that could not be deleted still has
// its data.
int zrsrodel(ZRMF* file, int id) {
  const auto objects = objects_of(file, id);
  return objects && zrmfodel(file, objects->index) == 0 ? zrmfodel(file, objects->data) : -1;
}

int read_stored_list(ZRAPIH* api, const std::string& path, int id, ListPart part,
                     std::vector<StoredHit>& hits) {
  // The session store's own path counts as the store, so that it is not opened a second time.
  const bool in_store = path.empty() || path == session_store_state(api).path;
  const auto named =
      in_store ? nullptr : zrmfinit(api, path, Open::read | Open::binary | Open::close_on_exec);
  ZRMF* file = in_store ? session_store(api) : named.get();
  const auto objects = file ? objects_of(file, id) : std::nullopt;
  const auto data = objects ? read_object(file, objects->data) : std::nullopt;
  return data ? decode_part(api, bytes_of(*data), part, hits) : -1;
}

}  // namespace orvex
