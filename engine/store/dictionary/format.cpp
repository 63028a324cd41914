/*
 * Translates the fixed parts of a dictionary file between bytes and structures: the header, the
 * block with character tables and stop words, and the index of blocks. The decoded header comes
 * first, because its version decides how the index begins and its index size sets the padding of
 * the tables block and the index. Header and tables block decode to nothing when they do not hold
 * together, while the index ends at its first unused slot.
 */
#include "engine/store/dictionary/format.h"

#include <algorithm>

#include "engine/store/text/control_sequences.h"

namespace orvex {
namespace {

constexpr std::size_t flags_offset = 4;
constexpr std::size_t tables_alignment = 2048;
constexpr std::uint8_t unused_slot_byte = 0xFF;

template <typename Table>
void read_table(ByteReader& in, Table& table) {
  std::ranges::transform(in.bytes(table.size()), table.begin(), [](std::uint8_t byte) {
    return static_cast<typename Table::value_type>(byte);
  });
}

template <typename Table>
void write_table(ByteWriter& out, const Table& table) {
  for (const auto entry : table) out.u8(static_cast<std::uint8_t>(entry));
}

// Words "a" and "of" take 2 + 3 bytes and one closing byte, 6 in all. A named file without words
// still leaves two bytes, and only a set with neither gives an empty area.
Bytes stop_word_area(const ZRSTOPSET& set) {
  Bytes area;
  if (set.file_name.empty() && set.words.empty()) return area;
  ByteWriter out(area);
  for (const auto& word : set.words) out.terminated_text(word);
  out.fill(set.words.empty() ? 2 : 1);
  return area;
}

// Every writer stores the tables that the class builder makes: classes that it knows, the classes
// of the control bytes once more, and the built-in case folding. A text machine takes a class as
// an index into its own tables, and a wrong class or folding would cut or spell the words of every
// byte that bears it otherwise than the documents were indexed with.
bool are_built_tables(const ZRIVMTAB& tables) {
  const auto is_known = [](CharClass each) { return each <= highest_class; };
  const auto is_known_number = [&](char each) { return is_known(static_cast<CharClass>(each)); };
  for (std::size_t byte = 0; byte < tables.classes.size(); ++byte) {
    // Graphic bytes must be ignored in the control table, and all others must have the same class
    // in both.
    const CharClass as_control =
        control::is_graphic(static_cast<int>(byte)) ? CharClass::ignored : tables.classes[byte];
    if (!is_known(tables.classes[byte]) || tables.control_classes[byte] != as_control) return false;
  }
  return tables.classes[0] == CharClass::ignored && tables.folding == zricnini() &&
         std::ranges::all_of(ZRIVMTAB::lists, [&](const auto list) {
           return std::ranges::all_of((tables.*list).stored(), is_known_number);
         });
}

}  // namespace

std::optional<DictionaryHeader> DictionaryHeader::decode(ByteView bytes) {
  ByteReader in(bytes);
  DictionaryHeader header;
  const bool starts_with_zero = in.u8() == 0;
  header.version = in.u8();
  header.index_size = in.u8() * unit;
  header.block_size = in.u8() * unit;
  const auto flags = Flags<DictionaryFlag>::from_word(in.u8());
  const std::size_t used_index_size = in.u8() * unit;
  const std::size_t tables_size = in.u8() * unit;
  in.skip(1);
  // One check covers the reads above, so a header that is cut short is refused before its values
  // are used.
  if (!in.ok() || !starts_with_zero || header.version > current_version) return std::nullopt;

  // Before this version the flags byte is not looked at, so its content cannot make an old
  // dictionary unreadable. From then on an unknown flag does.
  if (header.version >= first_version_with_flags) {
    if (!stored_dictionary_flags.has(flags)) return std::nullopt;
    header.flags = flags;
  }
  // The current version implies this flag, whether or not the stored byte has it.
  if (header.version == current_version) header.flags.set(DictionaryFlag::largest_count);
  if (header.version >= first_version_with_tables) {
    header.used_index_size = used_index_size;
    header.tables_size = tables_size;
  }
  return header;
}

Bytes DictionaryHeader::encode() const {
  // Rounds up, so one byte beyond a full unit takes another unit. A size has to stay within 255
  // units to fit its byte.
  const auto units = [](std::size_t bytes) {
    return static_cast<std::uint8_t>((bytes + unit - 1) / unit);
  };
  return {0,
          version,
          units(index_size),
          units(block_size),
          flags.word(),
          units(used_index_size),
          units(tables_size),
          0};
}

std::optional<ZRSTOPSET> decode_tables_block(ByteView block) {
  ByteReader in(block);
  in.skip(DictionaryHeader::size);
  ZRSTOPSET set{.file_time = in.u32()};
  ZRIVMTAB& tables = set.tables.emplace();
  read_table(in, tables.classes);
  read_table(in, tables.control_classes);
  read_table(in, tables.folding);
  read_table(in, tables.excluded_fields);

  const std::size_t word_count = in.u16();
  const std::size_t word_bytes = in.u16();
  const std::size_t list_bytes = in.u16();
  // Words and lists get readers of their own, confined to their stated sizes, so a missing
  // terminator in one cannot run into the next.
  ByteReader words(in.bytes(word_bytes));
  while (set.words.size() < word_count && words.ok())
    set.words.emplace_back(words.terminated_text());
  ByteReader lists(in.bytes(list_bytes));
  for (const auto list : ZRIVMTAB::lists) tables.*list = ClassList(lists.terminated_text());
  for (auto* text : {&tables.number_separators, &set.options, &set.file_name, &set.filter}) {
    *text = in.terminated_text();
  }
  if (!in.ok() || !words.ok() || !lists.ok() || !are_built_tables(tables)) return std::nullopt;
  // Kept whole so that encoding can write the same block again byte for byte.
  set.stored_block.assign(block.begin(), block.end());
  return set;
}

Bytes encode_tables_block(const ZRSTOPSET& set, const DictionaryHeader& header) {
  Bytes block;
  ByteWriter out(block);
  out.fill(DictionaryHeader::size);
  out.u32(set.file_time);
  // With a stored block only the file time above is taken from the set; the rest is copied from
  // just behind it, and changes to the set's words or tables have no effect. Without one, `tables`
  // must be present.
  if (!set.stored_block.empty()) {
    out.bytes(ByteView(set.stored_block).subspan(block.size()));
    return block;
  }

  const ZRIVMTAB& tables = *set.tables;
  write_table(out, tables.classes);
  write_table(out, tables.control_classes);
  write_table(out, tables.folding);
  write_table(out, tables.excluded_fields);
  const Bytes words = stop_word_area(set);
  Bytes lists;
  for (const auto list : ZRIVMTAB::lists)
    ByteWriter(lists).terminated_text((tables.*list).stored());
  // Each count is written in 16 bits, in the order in which decoding reads them.
  for (const auto count : {set.words.size(), words.size(), lists.size()}) out.u16(count);
  out.bytes(words);
  out.bytes(lists);
  for (const auto* text : {&tables.number_separators, &set.options, &set.file_name, &set.filter}) {
    out.terminated_text(*text);
  }
  // Pads so that this block and the index after it together end on a multiple of 2048. With 1500
  // bytes and an index of 1024, 476 lie past the boundary; 1572 more bring the sum to 4096. The
  // outer remainder adds nothing when it already fits.
  const std::size_t past_boundary = (block.size() + header.index_size) % tables_alignment;
  out.fill((tables_alignment - past_boundary) % tables_alignment);
  return block;
}

// Follows the order of the keys: the zone leads unless the form puts it last. A long word is cut
// and a short one leaves zeros behind it.
BlockIndex::Prefix BlockIndex::prefix_of(Term term, KeyForm form) {
  Prefix prefix{};
  std::size_t used = 0;
  if (!form.zone_last()) prefix[used++] = static_cast<char>(term.zone);
  term.word.copy(&prefix[used], prefix.size() - used);
  return prefix;
}

BlockIndex BlockIndex::decode(ByteView area, const DictionaryHeader& header) {
  BlockIndex index;
  if (area.size() < slot_size) return index;
  ByteReader in(area);
  if (header.version >= DictionaryHeader::first_version_with_index_numbers) {
    index.documents = in.i32();
    index.longest_document = in.i32();
    // A negative document count is the mark of an unfinished update in these versions; older ones
    // have the header in the first slot, with a flag for it.
    index.being_updated = index.documents < 0;
  } else {
    const auto flags = Flags<DictionaryFlag>::from_word(in.bytes(slot_size)[flags_offset]);
    index.being_updated = flags.has(DictionaryFlag::being_updated);
  }
  index.ranges.reserve(in.remaining() / slot_size);
  for (Offset end = 0; in.remaining() >= slot_size && in.rest().front() != unused_slot_byte;) {
    Range& range = index.ranges.emplace_back();
    in.text(range.last.size()).copy(range.last.data(), range.last.size());
    // Slots store sizes, and the running sum turns them into ends: 100 and 50 become 100 and 150.
    range.end = end += in.u16();
  }
  return index;
}

Bytes BlockIndex::encode(const DictionaryHeader& header) const {
  Bytes area;
  ByteWriter out(area);
  if (header.version >= DictionaryHeader::first_version_with_index_numbers) {
    out.i32(documents);
    out.i32(longest_document);
  } else {
    out.bytes(header.encode());
  }
  Offset start = 0;
  for (const auto& [last, end] : ranges) {
    out.text({last.data(), last.size()});
    // The reverse of the sum in decoding, so ranges must be in ascending order and each less than
    // 65536 long.
    out.u16(static_cast<std::uint16_t>(end - start));
    start = end;
  }
  // Fills the rest with the byte that ends decoding. The slots must fit into index_size, since
  // resize also shortens.
  area.resize(header.index_size, unused_slot_byte);
  return area;
}

}  // namespace orvex
