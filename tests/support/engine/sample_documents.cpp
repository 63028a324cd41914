/*
 * Puts together small files as strings in memory, for readers to be tested on; nothing is written
 * to disk here. Most of the layouts hold offsets that must agree with the lengths of the pieces
 * before them, so a change to one piece means recounting those that follow. WordDocument::bytes
 * appends text, property pages and tables in turn and fills in the header fields as each place
 * becomes known, while thesaurus_file pads up to fixed offsets.
 */
#include "tests/support/engine/sample_documents.h"

#include <utility>

#include "engine/search/query/thesaurus.h"
#include "platform/text.h"

namespace test {
namespace {

constexpr std::size_t page_size = 512;

std::string zeros(std::size_t count) { return std::string(count, '\0'); }

// One run, with its exception at byte 16.
std::string property_page(std::size_t start, std::size_t end, const std::string& exception) {
  // The 8 counts two-byte words and so points to byte 16, where the two offsets, this byte and
  // seven zeros end. The last byte of the page is the number of runs. That leaves 495 bytes for
  // the exception; with more, the padding length would wrap.
  std::string page =
      little_endian(start, 4) + little_endian(end, 4) + '\x08' + zeros(7) + exception;
  return page + zeros(page_size - 1 - page.size()) + '\x01';
}

std::string paragraph_exception(const WordDocument::Run& run) {
  const std::string body = static_cast<char>(run.style) + zeros(6) + run.paragraph;
  // The length is in two-byte words, rounded up: a body of 7 bytes gives 4, one of 10 gives 5.
  return static_cast<char>((body.size() + 1) / 2) + body;
}

}  // namespace

std::vector<orvex::Occurrence> random_run(std::mt19937& random, orvex::Occurrence first,
                                          int count) {
  std::vector<orvex::Occurrence> run{first};
  for (int i = 0; i < count; ++i) {
    const int kind = static_cast<int>(random() % 8);
    orvex::Occurrence next = run.back();
    if (kind == 0) next = {next.document + 1 + static_cast<int>(random() % 70000), 0};
    // Kind 0 adds nothing, so a new document starts at position 0. Kind 1 leaps by up to 19999999,
    // kind 2 repeats the position, and 3 to 7 step by their own number.
    next.position += kind == 1 ? static_cast<int>(random() % 20000000) : kind == 2 ? 0 : kind;
    run.push_back(next);
  }
  return run;
}

std::string little_endian(std::size_t value, std::size_t size) {
  std::string bytes;
  // Bytes of the value beyond the size are dropped, and a short value is filled up with zeros:
  // 0xA5DB in 2 bytes is DB A5.
  for (; bytes.size() < size; value >>= 8) bytes += static_cast<char>(value);
  return bytes;
}

std::string container_member(std::string_view name, std::string_view data) {
  // The size is in octal and counts the data without the name: 10 bytes give "A700000000012".
  return platform::formatted("A7%011zo", data.size()) + std::string(name) + '\0' +
         std::string(data);
}

std::string wordperfect_document(std::string_view text, std::string_view summary,
                                 char minor_version) {
  // Both offsets follow from the pieces below: 16 bytes of header and 54 of the first block make
  // 70, and 50 of the second make 120.
  constexpr std::size_t second_block = 70;
  constexpr std::size_t packets = 120;
  const std::string other_packet = "junk";
  const std::string entry = little_endian(!summary.empty(), 2) + little_endian(summary.size(), 4) +
                            little_endian(packets, 4);
  // The text's offset counts the packets too: with a summary of 30 bytes the text starts at 120 +
  // 30 + 4 = 154. The other packet keeps it from following the summary directly.
  return "\xFFWPC" + little_endian(packets + summary.size() + other_packet.size(), 4) + "\x01\x0A" +
         '\0' + minor_version + zeros(4) +                            //
         zeros(6) + little_endian(second_block, 4) + zeros(40 + 4) +  //
         zeros(10) + zeros(10) + entry + zeros(20) +                  //
         std::string(summary) + other_packet + std::string(text);
}

std::string wordperfect_group(std::uint8_t code, char subfunction, std::string_view data) {
  // The length covers the data and the four bytes after it, which are the length again, the
  // subfunction and the mark. Three bytes of data give 7.
  const std::string length = little_endian(data.size() + 4, 2);
  const char mark = static_cast<char>(code);
  return std::string{mark, subfunction} + length + std::string(data) + length + subfunction + mark;
}

std::string WordDocument::bytes() const {
  std::string file = zeros(page_size);
  const auto set = [&](std::size_t field, std::size_t value, std::size_t size) {
    file.replace(field, size, little_endian(value, size));
  };
  // The field takes the present end of the file as the table's offset, so it must be set before
  // the table is appended.
  const auto add_table = [&](std::size_t field, const std::string& table) {
    set(field, file.size(), 4);
    set(field + 4, table.size(), 2);
    file += table;
  };
  std::string character_pages;
  std::string paragraph_pages;
  for (const Run& run : runs) {
    // The exchange hands back the file as it was, so its size is where this run starts, while the
    // file itself already holds the text.
    const std::size_t start = std::exchange(file, file + run.text).size();
    character_pages +=
        property_page(start, file.size(), static_cast<char>(run.character.size()) + run.character);
    paragraph_pages += property_page(start, file.size(), paragraph_exception(run));
  }
  // Taken before the padding, so that the range ends with the text: 20 bytes of text give 512 to
  // 532.
  const std::string limits = little_endian(page_size, 4) + little_endian(file.size(), 4);
  set(0, is_version_two ? 0xA5DB : 0xA59B, 2);
  file.replace(24, limits.size(), limits);
  set(52, file.size() - page_size, 4);
  // The pages start on the next boundary: a file of 532 bytes is padded to 1024, which is page 2.
  // One that ends on a boundary gets a whole page of zeros.
  const std::size_t first_page = file.size() / page_size + 1;
  file += zeros(first_page * page_size - file.size()) + character_pages + paragraph_pages;

  const std::size_t shift = is_version_two ? 12 : 0;
  add_table(94, style_sheet.empty() ? std::string("\0\0\2\0\2\0\2\0\0\0", 10) : style_sheet);
  // Each table names one page. The pages of a kind lie one after another, character pages first,
  // and their numbers are set in the two counts below.
  add_table(160, limits + little_endian(first_page, 2));
  add_table(166, limits + little_endian(first_page + runs.size(), 2));
  set(310 + shift, runs.size(), 2);
  set(312 + shift, runs.size(), 2);
  std::string strings;
  for (const std::string& text : associated_strings)
    strings += static_cast<char>(text.size()) + text;
  // The leading size includes its own two bytes: "abc" and an empty string take 4 + 1 bytes, which
  // gives 7.
  add_table(268 + shift, little_endian(strings.size() + 2, 2) + strings);
  set(32, file.size(), 4);
  return file;
}

std::string thesaurus_file(std::int32_t chain_after_decoy) {
  using namespace orvex;
  Bytes file;
  ByteWriter out(file);
  // Pads up to the offset. Offsets must rise and leave room for the piece before, since a resize
  // to less would cut it off.
  const auto at = [&](std::size_t offset) { file.resize(offset); };
  const auto record = [&](std::size_t offset, std::int32_t next, std::int32_t terms,
                          std::string_view text) {
    at(offset);
    out.i32(next), out.i32(terms), out.fill(8), out.u16(text.size()), out.text(text);
  };
  const auto node = [&](std::size_t offset, std::int32_t below, ThesaurusKey key,
                        std::int32_t entry) {
    at(offset);
    out.u16(1), out.i32(below), out.bytes(key), out.i32(entry), out.i32(-1);
  };
  // These first three values take 10 bytes, so the offset 10 is that of the table of five roots
  // that follows. 1536 is the node that leads to the endings.
  out.u16(5), out.i32(10), out.i32(1536), out.u16(5);
  for (const std::int32_t root : {-1, -1, -1, -1, 512}) out.i32(root);
  node(512, 1024, {0xFF}, -1);
  node(1024, -1, zrhs_val("start"), 2100);
  node(1536, -1, {}, 2500);
  // The key of "start" leads here first, and the word itself is reached through the chain. With
  // 2100 as the argument, the chain would lead back to this record.
  record(2100, chain_after_decoy, -1, "decoy");
  record(2200, -1, 2800, "start");
  record(2300, -1, -1, "boot");
  record(2400, -1, -1, "kernel-panic");
  record(2500, -1, 2900, "ing");
  record(2600, -1, -1, "");
  record(2700, -1, -1, "p");
  // The lists that the records of "start" and "ing" point to, each a count and the offsets of its
  // records.
  at(2800), out.u16(2), out.i32(2300), out.i32(2400);
  at(2900), out.u16(2), out.i32(2600), out.i32(2700);
  return std::string(text_of(file));
}

}  // namespace test
