#include "engine/store/catalog/format.h"

#include <algorithm>

#include "engine/base/file_attributes.h"
#include "engine/base/file_system.h"

namespace orvex {
namespace {

constexpr Site create_site{76};

constexpr std::uint8_t data_magic = 0xCF;
constexpr std::uint8_t single_file_magic = 0xEF;
constexpr std::uint8_t filler = 0xFF;
// Fields that older catalogs lack read as filler.
constexpr std::uint16_t absent_word = 0xFFFF;
constexpr SlotNumber absent_slot = 0xFFFFFFFF;

unsigned status_bit_count(const ZRCATINFO& info) {
  return 8 * info.link_width() - info.hash_bits();
}
std::uint32_t status_mask(const ZRCATINFO& info) { return (1U << status_bit_count(info)) - 1; }

bool write_new_file(ZRAPIH* api, const std::string& path, ByteView contents) {
  auto file = RecordFile::open(api, path, Open::write | Open::truncate | Open::close_on_exec);
  return file && file.write(0, contents) && file.sync() && file.close();
}

}  // namespace

std::optional<ZRCATINFO> ZRCATINFO::decode(ByteView bytes, bool single_file) {
  ZRCATINFO info{.single_file = single_file};
  const auto word_or = [](std::uint16_t word, std::uint16_t otherwise) {
    return word == absent_word ? otherwise : word;
  };
  ByteReader in(bytes);
  in.skip(1);
  if (in.u8() != (single_file ? single_file_magic : data_magic)) return std::nullopt;
  info.format = in.u8();
  info.flags = Flags<CatalogFlag>::from_word(in.u8());
  info.header_size = in.u16();
  info.entry_size = in.u16();
  info.slot_size = in.u16();
  info.slots_per_record = in.u16();
  info.free_head = in.u32();
  info.single_file_records = in.u32();
  info.first_field_position = in.u16();
  info.range = in.u16();
  info.field_gap = in.u16();
  info.check_date = in.u32();
  info.count_word = in.u16();
  info.most_fields = word_or(in.u16(), info.most_fields);
  std::ranges::copy(in.bytes(info.word_characters.size()), info.word_characters.begin());
  info.tree_node_size = word_or(in.u16(), 0);
  for (auto& word : info.capture_words) word = in.u16();
  info.own_record_slot = in.u32();
  if (info.own_record_slot == absent_slot) info.own_record_slot = 0;
  info.most_record_data = info.slot_data_size() * info.slots_per_record;
  return info;
}

// The header is written again at each change of the free list, so it is laid out in room of its
// full size rather than grown a field at a time.
Bytes ZRCATINFO::encode() const {
  Bytes bytes(encoded_size);
  std::size_t at = 0;
  const auto put = [&](std::uint64_t value, std::size_t width) {
    platform::store_number(ByteSpan(bytes).subspan(at, width), value);
    at += width;
  };
  put(data_magic, 1);
  put(single_file ? single_file_magic : data_magic, 1);
  put(format, 1);
  put(static_cast<std::uint8_t>(flags.word()), 1);
  for (const auto word : {header_size, entry_size, slot_size, slots_per_record}) put(word, 2);
  put(free_head, 4);
  put(single_file ? single_file_records : 0, 4);
  for (const auto word : {first_field_position, range, field_gap}) put(word, 2);
  put(check_date, 4);
  put(ZRCATINFO{}.count_word, 2);
  put(most_fields, 2);
  std::ranges::copy(word_characters, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  at += word_characters.size();
  put(tree_node_size, 2);
  for (const auto word : capture_words) put(word, 2);
  put(own_record_slot == 0 ? absent_slot : own_record_slot, 4);
  return bytes;
}

bool ZRCATINFO::is_sound() const {
  return header_size >= encoded_size && header_size <= largest_catalog_header &&
         (entry_size == 4 || entry_size == 6 || entry_size == 8) && slot_size > entry_size;
}

IndexEntry IndexEntry::decode(ByteView bytes, const ZRCATINFO& info) {
  ByteReader in(bytes);
  const auto first_slot = static_cast<SlotNumber>(in.number(info.link_width()));
  const auto word = static_cast<std::uint32_t>(in.number(info.link_width()));
  return {first_slot, static_cast<std::uint16_t>(word >> status_bit_count(info)),
          StatusBits::from_word(word & status_mask(info))};
}

void IndexEntry::encode(ByteSpan bytes, const ZRCATINFO& info) const {
  const std::uint32_t word =
      std::uint32_t{key_hash} << status_bit_count(info) | (status.word() & status_mask(info));
  platform::store_number(bytes.first(info.link_width()), first_slot);
  platform::store_number(bytes.subspan(info.link_width(), info.link_width()), word);
}

std::uint16_t zrchash(std::string_view key, unsigned bits) { return zrchash(key, {}, bits); }

std::uint16_t zrchash(std::string_view name, std::string_view filters, unsigned bits) {
  constexpr std::uint32_t caseless_bits = 0x5F;
  constexpr std::uint32_t multiplier = 40143;
  constexpr unsigned word_bits = 16;
  // Each byte counts as often as its place in the whole key.
  const auto sum_from = [](std::string_view part, std::uint32_t place) {
    std::uint32_t sum = 0;
    for (const char byte : part) sum += (byte & caseless_bits) * place++;
    return sum;
  };
  const std::uint32_t sum =
      sum_from(name, 0) + sum_from(filters, static_cast<std::uint32_t>(name.size()));
  return static_cast<std::uint16_t>(sum * multiplier) >> (word_bits - bits);
}

int create_catalog(ZRAPIH* api, const std::string& data_path, const std::string& index_path,
                   const ZRCATINFO& shape) {
  if (!shape.is_sound()) return fail(api, Error::bad_argument, create_site);
  ZRFATTR existing;
  if (zrufgatr(api, data_path, no_slot, {}, existing) == 0) {
    return fail(api, Error::exists, create_site);
  }
  Bytes header = shape.encode();
  header.resize(largest_catalog_header, filler);
  Bytes first_entry(shape.entry_size);
  first_entry[0] = first_entry[1] = index_magic;

  // The data file gets its name last, so a catalog that has one is whole.
  const std::string unfinished = data_path + ".new";
  if (write_new_file(api, index_path, first_entry) && write_new_file(api, unfinished, header)) {
    if (file_system(api).rename(unfinished, data_path) == 0) return 0;
    zreserr(api, write_error(errno), create_site);
  }
  file_system(api).unlink(unfinished);
  return -1;
}

}  // namespace orvex
