#include "engine/store/text/character_classes.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/store/text/control_sequences.h"

namespace orvex {
namespace {

constexpr Site build_site{618};
constexpr Site field_list_site{635};
constexpr std::size_t longest_class_list = 250;

constexpr ByteTable make_folding() {
  ByteTable table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = byte;
  for (int letter = 'a'; letter <= 'z'; ++letter) table[letter] = letter - 'a' + 'A';
  // The special letters of ISO 6937 that have an upper-case form, one column to the left.
  for (const int letter : {0xF1, 0xF2, 0xF4, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFC, 0xFD, 0xFE}) {
    table[letter] = letter - 0x10;
  }
  return table;
}

constexpr ByteTable built_in_folding = make_folding();

constexpr Flags<CharacterType> type_of(int byte) {
  using enum CharacterType;
  if (is_digit(byte)) return digit;
  if (is_letter(byte)) {
    const Flags type = is_upper(byte) ? upper : lower;
    return hex_digit(byte) ? type | hex_letter : type;
  }
  if (byte == ' ') return blank | white_space;
  if (byte >= '\t' && byte <= '\r') return control | white_space;
  return byte > ' ' && byte <= '~' ? punctuation : control;
}

enum class RowKind {
  characters,      // members are bytes and ranges, which get the row's class
  fields,          // members are field numbers and ranges to exclude
  list,            // members are class names, which replace a list
  list_extension,  // the same, appended only when the list holds the class of "-"
};

/// A row of the class definition table.
struct ZRCCDEF {
  std::string_view name;
  RowKind kind;
  /// A class number, or the number of a list.
  std::uint8_t code;
  std::string_view members;
};

constexpr std::uint8_t first_list_number = 7;

// Later rows refine earlier ones. Keys arrive in upper case, so lower-case rows are fixed.
constexpr ZRCCDEF definitions[] = {
    {"nul", RowKind::characters, 0, "\x01-\xFF"},
    {"gra", RowKind::characters, 18, "!-~\xA1-\xFE"},
    {"AL", RowKind::characters, 1, "A-Za-z\xE0-\xFE"},
    {"AC", RowKind::characters, 0, "\xC0-\xCF"},
    {"IAC", RowKind::characters, 12, ""},
    {"DI", RowKind::characters, 2, "0-9"},
    {"AJ", RowKind::characters, 4, "'"},
    {"DJ", RowKind::characters, 5, ""},
    {"DJS", RowKind::characters, 5, ".,"},
    {"ADJ", RowKind::characters, 19, ""},
    {"SP", RowKind::characters, 13, " "},
    {"WS", RowKind::characters, 14, "\t\n\f\r"},
    {"NFE", RowKind::characters, 7, "\x0B\x8B\x8C\x85"},
    {"PUN", RowKind::characters, 17, ""},
    {"PST", RowKind::characters, 18, ""},
    {"mhy", RowKind::characters, 6, ""},
    {"una", RowKind::characters, 20, ""},
    {"eop", RowKind::characters, 21, ""},
    {"esc", RowKind::characters, 10, "\x1B\x9B"},
    {"NXF", RowKind::fields, 5, "3 236-254"},
    {"pxf", RowKind::fields, 5, "0-2 5-26"},
    {"$PN", RowKind::list, 7, "PST AJ DJ ADJ"},
    {"$?-", RowKind::list_extension, 7, "mhy"},
    {"$PY", RowKind::list, 8, "PUN"},
    {"$?-", RowKind::list_extension, 8, "mhy"},
    {"$dl", RowKind::list, 9, "SP WS NFE una eop"},
    {"$ts", RowKind::list, 10, "AL DI AJ DJ ADJ PUN PST IAC mhy"},
    {"$LI", RowKind::list, 11, "AL DI AJ DJ ADJ PUN PST SP IAC"},
};

const ZRCCDEF* find_definition(std::string_view name) {
  const auto* row = std::ranges::find(definitions, name, &ZRCCDEF::name);
  return row == std::end(definitions) ? nullptr : row;
}

/// Takes the next blank-separated word off the front of `text`; empty at the end.
std::string_view take_word(std::string_view& text) {
  text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
  const auto word = text.substr(0, text.find_first_of(" \t"));
  text.remove_prefix(word.size());
  return word;
}

std::optional<std::size_t> take_byte_value(std::string_view& text) {
  if (text.empty() || !is_digit(text.front())) return std::nullopt;
  std::int32_t value = 0;
  text.remove_prefix(zrufscnl(text, "", value));
  return value < std::ssize(built_in_folding) ? std::optional<std::size_t>(value) : std::nullopt;
}

class TableBuilder {
 public:
  TableBuilder(ZRAPIH* api, const std::vector<ClassOverride>& overrides)
      : api_(api), overrides_(overrides) {}

  std::optional<ZRIVMTAB> build(bool keep_accents) {
    for (const auto& row : definitions) {
      if (apply(row) != 0) return std::nullopt;
    }
    tables_.folding = built_in_folding;
    tables_.classes[0] = CharClass::ignored;
    for (std::size_t byte = 0; byte < tables_.classes.size(); ++byte) {
      if (!control::is_graphic(byte)) tables_.control_classes[byte] = tables_.classes[byte];
      if (keep_accents && is_diacritic(byte)) tables_.classes[byte] = CharClass::accent;
    }
    return std::move(tables_);
  }

 private:
  const ClassOverride* override_of(std::string_view name) const {
    const auto found = std::ranges::find(overrides_, name, &ClassOverride::name);
    return found == overrides_.end() ? nullptr : &*found;
  }

  int apply(const ZRCCDEF& row) {
    const auto* replaced = override_of(row.name);
    const std::string_view members = replaced ? replaced->members : row.members;
    if (row.name == "DJS") {
      tables_.number_separators = members;
      // Whoever names the number joiners does not want the default ones as well.
      if (!replaced && override_of("DJ")) return 0;
    }
    switch (row.kind) {
      case RowKind::characters:
        return classify(members, static_cast<CharClass>(row.code), replaced != nullptr);
      case RowKind::fields:
        return zrunxfmp(api_, members, tables_.excluded_fields);
      case RowKind::list:
      case RowKind::list_extension:
        return fill_list(row, members);
    }
    return 0;
  }

  int classify(std::string_view members, CharClass assigned, bool claims) {
    const auto bytes = platform::bytes_of(members);
    std::bitset<256> given;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      given.set(bytes[i]);
      if (i + 2 >= bytes.size() || bytes[i + 1] != '-') continue;
      for (std::size_t byte = bytes[i] + 1; byte <= bytes[i + 2]; ++byte) given.set(byte);
      i += 2;
    }
    if ((given & claimed_).any()) return fail(api_, Error::syntax, build_site);
    if (claims) claimed_ |= given;
    for (std::size_t byte = 0; byte < given.size(); ++byte) {
      if (given[byte]) tables_.classes[byte] = assigned;
    }
    return 0;
  }

  int fill_list(const ZRCCDEF& row, std::string_view names) {
    ClassList& list = tables_.*ZRIVMTAB::lists[row.code - first_list_number];
    if (row.kind == RowKind::list_extension && !list.contains(tables_.classes['-'])) return 0;
    for (auto name = take_word(names); !name.empty(); name = take_word(names)) {
      const auto* named = find_definition(name);
      if (!named || named == definitions || list.stored().size() == longest_class_list) {
        return fail(api_, Error::syntax, build_site);
      }
      // Ignored characters never reach a list, and a zero would end the stored one.
      if (named->code != 0) list.add(static_cast<CharClass>(named->code));
    }
    return 0;
  }

  ZRAPIH* api_;
  const std::vector<ClassOverride>& overrides_;
  ZRIVMTAB tables_;
  std::bitset<256> claimed_;
};

}  // namespace

constinit const std::array<Flags<CharacterType>, 257> zrnccls = [] {
  std::array<Flags<CharacterType>, 257> types{};
  for (std::size_t i = 1; i < types.size(); ++i) types[i] = type_of(static_cast<int>(i) - 1);
  return types;
}();

int zrunxfmp(ZRAPIH* api, std::string_view list, ByteTable& map) {
  for (auto item = take_word(list); !item.empty(); item = take_word(list)) {
    const auto low = take_byte_value(item);
    const auto high = take_prefix(item, '-') ? take_byte_value(item) : low;
    if (!low || !high || *high < *low || !item.empty()) {
      return fail(api, Error::syntax, field_list_site);
    }
    std::fill(map.begin() + *low, map.begin() + *high + 1, 1);
  }
  return 0;
}

const ByteTable* zricntab = nullptr;

const ByteTable& zricnini() {
  zricntab = &built_in_folding;
  return built_in_folding;
}

int zrvalcc(std::string_view name) { return find_definition(name) ? 0 : -1; }

std::optional<ZRIVMTAB> zruccini(ZRAPIH* api, const std::vector<ClassOverride>& overrides,
                                 bool keep_accents) {
  return TableBuilder(api, overrides).build(keep_accents);
}

}  // namespace orvex
