// The filter "ckv". It works line by line; a line feed comes out as a blank.
//
//   a line that matches a zone's pattern    ESC [32;ZONEs LINE ESC [32s
//   a literal term that stands as a word    ESC [12vTERM ESC [11v
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/index/filters/filters.h"
#include "engine/index/filters/layers.h"
#include "engine/index/filters/zone_tables.h"
#include "engine/store/text/captured_fields.h"

namespace orvex {
namespace {

constexpr Site open_site{1577};

constexpr int synopsis_zone = 128;
constexpr int synopsis_field = 66;
constexpr std::size_t longest_synopsis = 255;
// With its line feed. The rest of a longer line is taken as further lines.
constexpr std::size_t longest_line = filter_buffer_size - 1;

constexpr bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Eight bytes at a time, since this sees every byte of every document.
bool is_plain_ascii(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t top_bits = 0x8080808080808080;
  std::uint64_t seen = 0;
  for (std::uint64_t word = 0; text.size() >= sizeof word; text.remove_prefix(sizeof word)) {
    std::memcpy(&word, text.data(), sizeof word);
    seen |= word | (word - ones);  // A NUL turns into 0xFF.
  }
  for (const std::uint8_t c : bytes_of(text)) seen |= c | (c - 1U);
  return (seen & top_bits) == 0;
}

// The first byte from `at` on that is not plain ASCII.
const std::uint8_t* end_of_plain(const std::uint8_t* at, const std::uint8_t* end) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t top_bits = 0x8080808080808080;
  for (std::uint64_t word = 0; end - at >= std::ptrdiff_t{sizeof word}; at += sizeof word) {
    std::memcpy(&word, at, sizeof word);
    if (((word | (word - ones)) & top_bits) != 0) break;
  }
  while (at < end && *at != 0 && *at < 0x80) ++at;
  return at;
}

// Plain ASCII is its own translation.
std::string from_latin1(std::string_view text) {
  if (is_plain_ascii(text)) return std::string(text);
  const TranslationTable& table = inward_table(CharacterSet::latin1);
  std::string translated;
  for (const std::uint8_t c : bytes_of(text)) append_translated(table, c, translated);
  return translated;
}

// Tells at little cost the few lines in which a literal term begins a word.
class LiteralSieve {
 public:
  explicit LiteralSieve(const std::vector<std::string>& terms) {
    for (const std::string& term : terms) by_first_byte_[bytes_of(term)[0]].push_back(term);
    for (const std::string& term : terms) {
      for (std::size_t second = 0; second < starts_.size(); ++second) {
        if (term.size() == 1 || second == bytes_of(term)[1])
          starts_[bytes_of(term)[0]][second] = true;
      }
    }
  }

  /// The byte after the line must be readable.
  bool passes(std::string_view line) const {
    const auto* bytes = bytes_of(line).data();
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!starts_[bytes[i]][bytes[i + 1]] || (i > 0 && !is_white(line[i - 1]))) continue;
      for (const std::string& term : by_first_byte_[bytes[i]]) {
        if (line.substr(i).starts_with(term)) return true;
      }
    }
    return false;
  }

 private:
  std::array<std::array<bool, 256>, 256> starts_{};
  std::array<std::vector<std::string>, 256> by_first_byte_;
};

// Tells at little cost the many lines that no zone's pattern can match, since a pattern is
// usually anchored and begins with a plain byte.
class ZoneSieve {
 public:
  explicit ZoneSieve(const std::vector<ZonePattern>& zones) {
    for (const ZonePattern& zone : zones) {
      const auto first = zone.pattern.first_byte();
      if (first) starts_[static_cast<std::uint8_t>(*first)] = true;
      any_line_ = any_line_ || !first;
    }
  }

  bool passes(std::string_view line) const {
    return any_line_ || (!line.empty() && starts_[bytes_of(line)[0]]);
  }

 private:
  std::array<bool, 256> starts_{};
  bool any_line_ = false;
};

// The first document's collection and options serve all that follow.
struct LoadedTables {
  explicit LoadedTables(ZoneTables loaded)
      : tables(std::move(loaded)), sieve(tables.literals), zone_sieve(tables.zones) {}

  ZoneTables tables;
  LiteralSieve sieve;
  ZoneSieve zone_sieve;
};

class ZoneFilter final : public ReadingFilter {
 public:
  ZoneFilter(const FilterCall& call, Stream inner, const LoadedTables& loaded)
      : ReadingFilter(call, std::move(inner)),
        tables_(loaded.tables),
        sieve_(loaded.sieve),
        zone_sieve_(loaded.zone_sieve),
        synopsis_(from_latin1(call.parent.substr(0, longest_synopsis))),
        synopsis_due_(tables_.writes_synopsis) {
    out.reserve(batch_size + longest_line + longest_markup);
    line_feeds_.reserve(batch_size);
  }

  int seek(std::span<const PositionWord> words) override {
    plain_end_ = nullptr;
    return ReadingFilter::seek(words);
  }

 private:
  // Several buffers, so that few of them go out part empty.
  static constexpr std::size_t batch_size = 8 * filter_buffer_size;
  // Room for a zone's markup around the last line, so that a batch seldom has to grow.
  static constexpr std::size_t longest_markup = 16;

  void produce() override {
    while (out.size() < batch_size && next_byte() != no_byte) {
      if (!copy_usual_lines()) convert_line();
    }
    if (out.empty() && std::exchange(synopsis_due_, false)) write_synopsis();
  }

  // The usual line is plain ASCII, lies wholly in the inner buffer, and has neither a zone nor a
  // literal term. As it becomes itself and a blank, a run of such lines is copied at once.
  bool copy_usual_lines() {
    const char* const start = reinterpret_cast<const char*>(next->current);
    const char* const end = reinterpret_cast<const char*>(next->read_end);
    const char* at = start;
    line_feeds_.clear();
    while (out.size() + static_cast<std::size_t>(at - start) < batch_size && at < end) {
      const std::size_t room = std::min<std::size_t>(end - at, longest_line);
      const auto* line_feed = static_cast<const char*>(std::memchr(at, '\n', room));
      if (!line_feed && room < longest_line) break;
      const std::string_view line(at, line_feed ? line_feed - at : room);
      if (!is_usual(line, end)) break;
      if (line_feed) line_feeds_.push_back(static_cast<std::uint16_t>(line_feed - start));
      at += line.size() + (line_feed ? 1 : 0);
    }
    if (at == start) return false;
    const std::size_t copied_at = out.size();
    put(std::string_view(start, at - start));
    for (const std::uint16_t line_feed : line_feeds_) out[copied_at + line_feed] = ' ';
    next->current += at - start;
    return true;
  }

  bool is_usual(std::string_view line, const char* end) {
    if (zone_sieve_.passes(line) || !lies_before_unplain_byte(line)) return false;
    // The literals' sieve reads the byte after the line.
    return tables_.literals.empty() || (line.data() + line.size() < end && !sieve_.passes(line));
  }

  // What is known of the inner buffer's bytes goes with each refill.
  int next_byte() {
    if (next->current < next->read_end) return *next->current;
    plain_end_ = nullptr;
    return zrfpbuf(next.get());
  }

  // Each step works on the line in place, at the end of the batch.
  void convert_line() {
    line_start_ = out.size();
    bool is_plain = true;
    const bool had_line_feed = read_line(is_plain);
    if (!is_plain) out.replace(line_start_, out.npos, from_latin1(line()));
    if (zone_sieve_.passes(line())) parse_zones();
    if (!tables_.literals.empty() && sieve_.passes(line())) parse_literals();
    if (had_line_feed) put(' ');
  }

  std::string_view line() const { return std::string_view(out).substr(line_start_); }

  bool read_line(bool& is_plain) {
    for (std::size_t room = longest_line; room > 0 && next_byte() != no_byte;) {
      const std::string_view block = text_of(next->unread()).substr(0, room);
      const std::string_view part = block.substr(0, block.find('\n'));
      const bool ends_line = part.size() < block.size();
      is_plain = is_plain && lies_before_unplain_byte(part);
      put(part);
      next->current += part.size() + ends_line;
      if (ends_line) return true;
      room -= part.size();
    }
    return false;
  }

  // The inner buffer is looked at once, as far as its first byte that is not plain ASCII; only
  // the lines after that byte are looked at again.
  bool lies_before_unplain_byte(std::string_view part) {
    const std::uint8_t* start = bytes_of(part).data();
    if (!plain_end_ || start > plain_end_) plain_end_ = end_of_plain(start, next->read_end);
    return start + part.size() <= plain_end_;
  }

  void parse_zones() {
    for (const auto& [pattern, number] : tables_.zones) {
      // The match that finds the synopsis's part tells the zone too.
      const bool takes_part = number == synopsis_zone && pattern.has_part(0);
      const auto marked = takes_part ? pattern.part(line(), 0) : std::nullopt;
      if (takes_part ? !marked : !pattern.matches(line())) continue;
      tables_.log("Zone %d matched string: %s\n", number, &out[line_start_]);
      if (marked) synopsis_ = marked->substr(0, longest_synopsis);
      out.insert(line_start_, "\33[32;" + std::to_string(number) + "s ");
      return put(" \33[32s");
    }
  }

  // Only a term's first occurrence in the line counts.
  void parse_literals() {
    for (const std::string& term : tables_.literals) {
      const std::size_t start = out.find(term, line_start_);
      if (start == out.npos || (start > line_start_ && !is_white(out[start - 1]))) continue;
      const std::size_t end = start + term.size();
      if (end < out.size() && !is_white(out[end])) continue;
      out.insert(end, "\33[11v").insert(start, "\33[12v");
    }
  }

  void write_synopsis() {
    synopsis_.erase(0, synopsis_.find_first_not_of(" \t\n"));
    std::ranges::replace_if(
        synopsis_, [](std::uint8_t c) { return c < ' ' || c > '~'; }, ' ');
    zrcfin(api, synopsis_field);
    capture_text(api, synopsis_.empty() ? "no synopsis found" : synopsis_);
    zrcfte(api);
  }

  const ZoneTables& tables_;
  const LiteralSieve& sieve_;
  const ZoneSieve& zone_sieve_;
  std::string synopsis_;
  bool synopsis_due_;
  std::size_t line_start_ = 0;
  /// In the inner buffer: the first byte not plain ASCII after the place where a look began.
  const std::uint8_t* plain_end_ = nullptr;
  /// Where the lines that are copied at once end, from the start of the copy.
  std::vector<std::uint16_t> line_feeds_;
};

}  // namespace

int kv_opn(const FilterCall& call, Stream& chain) {
  const LoadedTables* loaded = call.api->state.find<LoadedTables>();
  if (!loaded) {
    auto tables = ZoneTables::load(call.parent, option_letters(call));
    if (!tables) {
      zreserr(call.api, Error::cannot_open_for_reading, open_site);
      return 1;
    }
    loaded =
        &call.api->state.install<LoadedTables>(std::make_unique<LoadedTables>(std::move(*tables)));
  }
  add_layer<ZoneFilter>(call, chain, *loaded);
  return 0;
}

}  // namespace orvex
