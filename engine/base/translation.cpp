#include "engine/base/translation.h"

#include "engine/base/character_sets.h"
#include "engine/base/format.h"
#include "engine/base/text.h"

namespace orvex {
namespace {

constexpr Site translate_site{569};
constexpr Site look_up_site{855};

class Translator {
 public:
  Translator(const TranslationTable& table, Flags<Translate> how, std::string_view source,
             std::string& out, std::size_t limit)
      : table_(table),
        outward_(how.has(Translate::outward)),
        escapes_(how.has(Translate::escapes)),
        rest_(source),
        out_(out),
        limit_(limit) {}

  Error run() {
    out_.clear();
    while (!rest_.empty() && error_ == Error::none) step();
    return error_;
  }

 private:
  char mapped(std::size_t at) const {
    return at < rest_.size() ? table_.map[static_cast<std::uint8_t>(rest_[at])] : '\0';
  }

  void step() {
    const char source = rest_.front();
    const auto target = static_cast<std::uint8_t>(mapped(0));
    if (outward_ && source == '\n') return put("\n", 1);
    if (target == TranslationTable::starts_pair) {
      if (const auto* pair = table_.match(rest_)) return put(pair->to, pair->from.size());
    } else if (target == '\\' && escapes_ && !outward_) {
      return read_escape();
    } else if (target != TranslationTable::no_equivalent) {
      return put(std::string(1, target), 1);
    }
    put(outward_ && escapes_ ? written_escape(source) : "", 1);
  }

  void put(std::string_view text, std::size_t consumed) {
    if (out_.size() + text.size() > limit_) {
      error_ = Error::too_long;
      return;
    }
    out_ += text;
    rest_.remove_prefix(consumed);
  }

  std::string written_escape(std::uint8_t byte) const {
    std::string text = "\\F0x" + hex_byte(byte);
    for (char& c : text) c = static_cast<char>(table_.map[c]);
    return text;
  }

  void read_escape() {
    if (mapped(1) == '\\') return put(mapped(2) == 'F' ? "\\" : "\\\\", 2);
    if (mapped(1) != 'F') return put("\\", 1);
    std::size_t x = 2;
    while (x < rest_.size() && to_lower(mapped(x)) != 'x') ++x;
    if (x + 2 >= rest_.size()) return put("", rest_.size());
    const auto high = hex_digit(mapped(x + 1));
    const auto low = hex_digit(mapped(x + 2));
    if (high && low) return put(std::string(1, static_cast<char>(*high << 4 | *low)), x + 3);
    error_ = Error::bad_argument;
  }

  const TranslationTable& table_;
  bool outward_;
  bool escapes_;
  std::string_view rest_;
  std::string& out_;
  std::size_t limit_;
  Error error_ = Error::none;
};

}  // namespace

const TranslationTable::Pair* TranslationTable::match(std::string_view text) const {
  if (text.empty()) return nullptr;
  const Pair* best = nullptr;
  for (const Pair& pair : std::span(pairs).subspan(first_pair[bytes_of(text)[0]])) {
    if (pair.from.front() != text.front()) break;
    if (text.starts_with(pair.from) && (!best || pair.from.size() > best->from.size()))
      best = &pair;
  }
  return best;
}

int zrtrlk(ZRAPIH* api, ZRTRDESC& descriptor) {
  const TranslationTables* tables = tables_of(descriptor.code);
  if (!tables) return fail(api, Error::unknown_name, look_up_site);
  descriptor.outward = &tables->outward;
  descriptor.inward = &tables->inward;
  return 0;
}

int zrnttr(ZRAPIH* api, std::string_view source, std::string& out, std::size_t room,
           Flags<Translate> how, CharacterSet set) {
  if (room == 0 || source.data() == out.data()) {
    return fail(api, Error::bad_argument, translate_site);
  }
  ZRTRDESC descriptor{set};
  if (zrtrlk(api, descriptor) != 0) return -1;
  const auto& table = how.has(Translate::outward) ? *descriptor.outward : *descriptor.inward;
  const Error error = Translator(table, how, source, out, room - 1).run();
  return error == Error::none ? static_cast<int>(out.size()) : fail(api, error, translate_site);
}

}  // namespace orvex
