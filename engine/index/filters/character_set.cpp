// The filter "nt": translation between an external character set and the internal one.
#include <algorithm>
#include <optional>

#include "engine/index/filters/filters.h"
#include "engine/index/filters/layers.h"

namespace orvex {
namespace {

// Translates a byte that starts a pair, given the byte after it; true when that is used up too. A
// byte that completes no pair, such as a letter that cannot take its accent, stands for itself.
bool append_pair(const TranslationTable& table, int lead, int following, std::string& out) {
  std::string text(1, static_cast<char>(lead));
  if (following != no_byte) text += static_cast<char>(following);
  const auto* pair = table.match(text);
  out += pair ? pair->to : text.substr(1);
  return following != no_byte && (!pair || pair->from.size() == text.size());
}

bool starts_pair(const TranslationTable& table, int c) {
  return table.map[c] == TranslationTable::starts_pair;
}

class TranslatingReader final : public ReadingFilter {
 public:
  TranslatingReader(const FilterCall& call, Stream inner, const TranslationTable& table)
      : ReadingFilter(call, std::move(inner)), table_(table) {}

 private:
  void produce() override {
    for (int c = 0; has_room() && (c = get()) != no_byte;) {
      if (!starts_pair(table_, c)) {
        append_translated(table_, c, out);
      } else if (append_pair(table_, c, peek(), out)) {
        get();
      }
    }
  }

  const TranslationTable& table_;
};

class TranslatingWriter final : public WritingFilter {
 public:
  TranslatingWriter(const FilterCall& call, Stream inner, const TranslationTable& table)
      : WritingFilter(call, std::move(inner)), table_(table) {}

 private:
  void convert(std::uint8_t c) override {
    const auto lead = std::exchange(lead_, std::nullopt);
    if (lead && append_pair(table_, *lead, c, out)) return;
    if (starts_pair(table_, c)) {
      lead_ = c;
    } else {
      append_translated(table_, c, out);
    }
  }

  void finish() override {
    if (lead_) append_pair(table_, *lead_, no_byte, out);
  }

  const TranslationTable& table_;
  std::optional<std::uint8_t> lead_;
};

}  // namespace

int zrfntop(const FilterCall& call, Stream& chain) {
  std::string name(call.own_text());
  std::ranges::transform(name, name.begin(), to_lower);
  std::string_view letters = name;
  take_prefix(letters, "nt");
  const bool reads = take_prefix(letters, 'i');
  if (!reads) take_prefix(letters, 'o');
  ZRTRDESC set{letters.empty() ? CharacterSet::ascii : static_cast<CharacterSet>(letters.front())};
  if (zrtrlk(call.api, set) != 0) return -1;
  if (reads) {
    add_layer<TranslatingReader>(call, chain, *set.inward);
  } else {
    add_layer<TranslatingWriter>(call, chain, *set.outward);
  }
  return 0;
}

}  // namespace orvex
