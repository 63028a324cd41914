/*
 * Looks words up in the trees of a thesaurus file, reading nodes and records as they are needed.
 * After open, just the tree roots are held in memory. zrqtsyn hashes the word and searches the
 * tree for its length, while zrqtsuf tries the word's endings, longest first, in the tree ordered
 * by text. Both go through search, which descends with whatever comparison it is given, and pass
 * the record found to add_terms. Offsets come from the file, so reads may fall short and chains
 * are guarded against loops; either ends a look-up without terms.
 */
#include "engine/search/query/thesaurus.h"

#include <algorithm>
#include <set>

#include "engine/base/text.h"
#include "engine/store/occurrence.h"

namespace orvex {
namespace {

constexpr Site open_site{494};

constexpr std::size_t header_size = 10;
constexpr std::size_t node_size = 512;
constexpr std::size_t record_head_size = 18;
constexpr std::size_t count_size = 2;
constexpr std::size_t offset_size = 4;

// Special letters from 0xE0 up are chosen by their low four bits in zrfisal and get bit 0x10 set,
// so 0xE1 becomes 0xF1 if its entry is marked. Other bytes go through to_lower. The length does
// not change, which zrqtsyn relies on.
std::string lower_cased(std::string_view word) {
  constexpr int first_special_letter = 0xE0;
  constexpr int lower_case_bit = 0x10;
  std::string lower;
  for (const int c : bytes_of(word)) {
    const bool special = c >= first_special_letter && (zrfisal[c % lower_case_bit] & 1) != 0;
    lower += static_cast<char>(special ? c | lower_case_bit : to_lower(c));
  }
  return lower;
}

}  // namespace

// The first byte is the XOR of the term's; then come numbers made of two bytes from the front of
// the term and one from the back, its closing zero included, low byte first.
ThesaurusKey zrhs_val(std::string_view term) {
  constexpr int radix = 40;
  constexpr int letter_bits = 31;
  ThesaurusKey key{};
  for (const std::uint8_t byte : bytes_of(term)) key[0] ^= byte;
  const std::string closed = std::string(term) + '\0';
  std::size_t front = 0;
  std::size_t back = closed.size();
  // For "cat" the first byte is 0x76. The first number takes c = 3, a = 1 and the closing zero: (1
  // * 40 + 0) * 40 + 3 = 1603, stored as 43 06. The second has just t = 20, stored as 14 00. Then
  // the ends have met and the last byte stays 0. The largest number, 50871, fits two bytes; the
  // third number has room for one.
  for (std::size_t at = 1; at < key.size() && front < back; at += 2) {
    const int a = closed[front++] & letter_bits;
    const int b = front < back ? closed[front++] & letter_bits : 0;
    const int c = front < back ? closed[--back] & letter_bits : 0;
    platform::store_number(ByteSpan(key).subspan(at, std::min<std::size_t>(2, key.size() - at)),
                           (b * radix + c) * radix + a, ByteOrder::little);
  }
  return key;
}

std::optional<Thesaurus> Thesaurus::open(ZRAPIH* api, const std::string& path) {
  Thesaurus thesaurus;
  // A file that fails to open gives an empty header, so the one test of in.ok() below covers that
  // case and a short file alike.
  thesaurus.file_ = RecordFile::open(api, path, Open::read | Open::close_on_exec);
  const Bytes header = thesaurus.file_ ? thesaurus.read(0, header_size) : Bytes();
  ByteReader in(header);
  const std::size_t longest_term = in.u16();
  const std::int32_t table = in.i32();
  thesaurus.ending_root_ = in.i32();
  if (!in.ok() || table < 0 || longest_term > longest_word) {
    zreserr(api, in.ok() && table >= 0 ? Error::too_long : Error::cannot_open_for_reading,
            open_site);
    return std::nullopt;
  }
  // Reads as much as the longest allowed table needs. The file may end sooner, as long as the
  // entries that the count calls for are there.
  const Bytes lengths = thesaurus.read(table, count_size + longest_word * offset_size);
  ByteReader roots(lengths);
  thesaurus.roots_.resize(std::min<std::size_t>(roots.u16(), longest_word));
  for (std::int32_t& root : thesaurus.roots_) root = roots.i32();
  if (roots.ok()) return thesaurus;
  zreserr(api, Error::cannot_open_for_reading, open_site);
  return std::nullopt;
}

// As much as there is.
Bytes Thesaurus::read(std::int32_t offset, std::size_t size) const {
  const ErrorKeeper keeper(file_.api());
  Bytes bytes(offset < 0 ? 0 : size);
  bytes.resize(std::max(file_.read(offset, bytes), 0));
  return bytes;
}

std::optional<Thesaurus::Record> Thesaurus::record_at(std::int32_t offset) const {
  const Bytes bytes = read(offset, record_head_size + longest_word);
  ByteReader in(bytes);
  // Braces evaluate from left to right, so the next offset is read before that of the term list.
  // The length sits in the last two bytes of the head; a text longer than what was read yields no
  // record.
  Record record{in.i32(), in.i32(), {}};
  in.seek(record_head_size - count_size);
  record.text = in.text(in.u16());
  return in.ok() ? std::optional(record) : std::nullopt;
}

std::optional<Thesaurus::Record> Thesaurus::search(std::int32_t node,
                                                   const Comparison& compare) const {
  // Goes down one node per round. A node seen before, a short read, as after a child of -1, or a
  // count that does not fit the node ends the search.
  for (std::set<std::int32_t> seen; seen.insert(node).second;) {
    const Bytes bytes = read(node, node_size);
    ByteReader in(bytes);
    const std::size_t count = in.u16();
    node = in.i32();
    constexpr std::size_t entry_size = std::tuple_size_v<ThesaurusKey> + 2 * offset_size;
    if (bytes.size() < node_size || count < 1 || count * entry_size > in.remaining()) break;

    for (std::size_t low = 0, high = count; low < high;) {
      const std::size_t middle = (low + high) / 2;
      ByteReader entry(in.rest().subspan(middle * entry_size));
      const ByteView key = entry.bytes(std::tuple_size_v<ThesaurusKey>);
      const std::int32_t record = entry.i32();
      const auto order = compare(key, record);
      if (!order) return std::nullopt;
      if (*order == 0) return record_at(record);
      if (*order < 0) {
        high = middle;
      } else {
        low = middle + 1;
        // The child follows the record in the entry, so this read yields it. The last one kept
        // belongs to the greatest key below the one sought: among 10, 20 and 30, a search for 25
        // ends with the child of 20.
        node = entry.i32();
      }
    }
  }
  return std::nullopt;
}

void Thesaurus::add_terms(const Record& record, std::string_view prefix,
                          std::vector<std::string>& forms) const {
  const Bytes head = read(record.terms, count_size);
  const std::size_t count = ByteReader(head).u16();
  const Bytes list = read(record.terms, count_size + count * offset_size);
  ByteReader in(list);
  in.skip(count_size);
  // Gathered apart first, so a list with an unreadable record adds nothing to forms rather than a
  // part of its terms.
  std::vector<std::string> terms;
  for (std::size_t i = 0; i < count; ++i) {
    const auto term = record_at(in.i32());
    if (!in.ok() || !term) return;
    terms.push_back(std::string(prefix) + term->text);
  }
  for (auto& term : terms) {
    if (std::ranges::count(forms, term) == 0) forms.push_back(std::move(term));
  }
}

void Thesaurus::zrqtsyn(std::string_view word, std::vector<std::string>& forms) const {
  // There is one root per term length, with length 1 at index 0. A longer word than the table
  // covers cannot be in the file.
  if (word.empty() || word.size() > roots_.size()) return;
  const std::string term = lower_cased(word);
  const ThesaurusKey sought = zrhs_val(term);
  auto record = search(roots_[term.size() - 1], [&sought](ByteView key, std::int32_t) {
    return text_of(sought).compare(text_of(key));
  });
  // Different terms can share a key. The tree leads to the first of them, and the chain of next
  // offsets is followed until the text agrees; a repeated offset ends it.
  for (std::set<std::int32_t> seen; record && record->text != term;) {
    record = seen.insert(record->next).second ? record_at(record->next) : std::nullopt;
  }
  if (record) add_terms(*record, "", forms);
  std::erase(forms, term);
}

void Thesaurus::zrqtsuf(std::string_view word, std::vector<std::string>& forms) const {
  const std::string term = lower_cased(word);
  // At least one letter is kept. For "walking" the endings tried are "alking", "lking" and so on
  // down to the empty one. If "ing" is the first one known, its alternatives are put after "walk"
  // and shorter endings are not tried.
  for (std::size_t kept = 1; kept <= term.size(); ++kept) {
    // This tree is ordered by text, so the key is ignored and each comparison reads the entry's
    // record from the file.
    const auto record = search(ending_root_, [&](ByteView, std::int32_t offset) {
      const auto ending = record_at(offset);
      return ending ? std::optional(term.compare(kept, term.npos, ending->text)) : std::nullopt;
    });
    if (!record) continue;
    add_terms(*record, std::string_view(term).substr(0, kept), forms);
    break;
  }
  // The word itself is no alternative; it goes even if forms held it before the call.
  std::erase(forms, term);
}

}  // namespace orvex
