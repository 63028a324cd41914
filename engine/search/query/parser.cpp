#include "engine/search/query/parser.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/search/failure.h"
#include "engine/search/query/lemmatizer.h"
#include "engine/search/query/operators.h"
#include "engine/search/query/thesaurus.h"
#include "engine/search/query/weights.h"
#include "engine/store/configuration.h"
#include "engine/store/text/query_scanner.h"

namespace orvex {
namespace {

using enum NodeKind;

constexpr Site second_literal_site{287};
constexpr Site stored_list_site{327};
constexpr int heaviest_weight = 1000;

struct FileNamesConfined {};

bool is_of(char type, std::initializer_list<CharClass> classes) {
  return std::ranges::count(classes, static_cast<CharClass>(type)) > 0;
}

bool is_letter_class(char type) { return is_of(type, {CharClass::letter, CharClass::accent}); }

bool is_word_class(char type) {
  return is_letter_class(type) || is_of(type, {CharClass::digit, CharClass::wildcard});
}

char first_of(std::string_view text) { return text.empty() ? '\0' : text.front(); }

// Text with one scanner class for each byte.
struct Classed {
  std::string text;
  std::string classes;

  void append(std::string_view more, std::string_view more_classes) {
    text += more;
    classes += more_classes;
  }
};

class Parser {
 public:
  Parser(const QueryContext& context, ZRFILE& text)
      : context_(context),
        api_(context.api),
        tables_(*context.vocabulary.stop_set().tables),
        highest_zone_(context.vocabulary.key_form().highest_zone()),
        scanner_(tables_, text),
        weights_(context.vocabulary, order_),
        operators_(api_, context.area, order_, [this](auto& term) { return weights_.of(term); }) {}

  std::optional<ParsedQuery> parse() {
    for (;;) {
      scanner_.mode = parameters().mode.word();
      scanner_.introducer = parameters().introducer;
      if (scanner_.zrqatnet() != 0) break;
      if (!handle(scanner_.token())) return std::nullopt;
    }
    if (!zrqipend()) return std::nullopt;
    Node root = operators_.close_all();
    if (!add_order_field(*root)) return std::nullopt;
    root = operators_.finish({std::move(root), {}});
    if (root && root->is_missing()) root.reset();
    const auto largest = root ? weights_.assign(*root) : 0;
    if (!largest) return std::nullopt;
    return ParsedQuery{std::move(root), order_, *largest};
  }

 private:
  OpenOperator& current() { return operators_.current(); }
  ZRQPARM& parameters() { return current().parameters; }

  bool handle(const QueryToken& token) {
    switch (token.kind) {
      case TokenKind::truncated_term:
        return zrqnrmrt(token);
      case TokenKind::delimiter:
        return zrqipend();
      case TokenKind::expandable_term:
        return zrqterm(token);
      case TokenKind::punctuation:
      case TokenKind::joined_term:
        return zrqimphr(token);
      case TokenKind::simple_term:
        return zrqsimpl(token);
      case TokenKind::literal:
        return zrqlitrl(token.text);
      case TokenKind::operator_open:
        return zrqipend() && zrqopnew(token);
      case TokenKind::operator_close:
        return zrqipend() && zrqopend();
    }
    return true;
  }

  // Words

  bool look_up(const TermPattern& pattern, const ZoneRanges& zones, ZRQNODE& group) {
    return zrqtmadd(api_, context_.area, context_.vocabulary, pattern, zones, group);
  }

  // A word is the OR of the entries it matches.
  bool add_word(const TermPattern& pattern) {
    if (!operators_.zrqopalc(any_of, true)) return false;
    if (!look_up(pattern, parameters().zones, *current().node)) return false;
    operators_.zrqopchk();
    return true;
  }

  bool zrqnrmrt(const QueryToken& token) {
    if (joined_) joined_->append(token.text, token.classes);
    const std::string mark(1, static_cast<char>(CharClass::truncation));
    if (joined_) joined_->append(mark, mark);
    TermPattern pattern(token.text, token.classes, tables_);
    pattern.truncate();
    return add_word(pattern);
  }

  bool zrqsimpl(const QueryToken& token) {
    if (joined_) joined_->append(token.text, token.classes);
    TermPattern pattern(token.text, token.classes, tables_);
    if (parameters().mode.has(TermMode::possessives) &&
        std::ranges::all_of(token.classes, is_letter_class)) {
      pattern.allow_ending("'S");
    }
    return add_word(pattern);
  }

  // Words that run on into one another, as in "e-mail", are a phrase of their parts or, where only
  // soft hyphens join them, also one word.
  bool zrqipgen() {
    if (!operators_.zrqopalc(any_of, true) || !operators_.zrqopalc(phrase, true)) return false;
    parameters().span = 0;
    joined_.emplace();
    return true;
  }

  bool zrqimphr(const QueryToken& token) {
    if (!joined_ && !zrqipgen()) return false;
    joined_->append(token.text, token.classes);
    // The scanner leaves a joiner at a word's end on the word, where the index has none.
    std::string_view classes = token.classes;
    while (!classes.empty() &&
           tables_.punctuation.contains(static_cast<CharClass>(classes.back()))) {
      classes.remove_suffix(1);
    }
    const std::string_view word = std::string_view(token.text).substr(0, classes.size());
    if (!word.empty() && !add_word({word, classes, tables_})) return false;
    return word.size() == token.text.size() || zrqpunct(token.text.size() - word.size());
  }

  bool zrqpunct(std::size_t length) {
    Node gap = zrscrop(api_, context_.area, ignored);
    if (!gap) return false;
    gap->extent = static_cast<std::int32_t>(length);
    current().node->children.push_back(std::move(gap));
    return true;
  }

  bool zrqipend() {
    if (!joined_) return true;
    const Classed joined = *std::exchange(joined_, std::nullopt);
    operators_.zrqopchk();
    Classed word;
    bool is_one_word = !joined.classes.ends_with(static_cast<char>(CharClass::hyphen));
    for (std::size_t i = 0; i < joined.text.size(); ++i) {
      const char type = joined.classes[i];
      if (is_of(type, {CharClass::hyphen})) continue;
      is_one_word = is_one_word && (is_word_class(type) || is_of(type, {CharClass::truncation}));
      word.append({&joined.text[i], 1}, {&type, 1});
    }
    if (is_one_word && !word.text.empty()) {
      TermPattern pattern(word.text.substr(0, longest_word), word.classes.substr(0, longest_word),
                          tables_);
      if (word.text.size() > longest_word) pattern.truncate();
      if (!look_up(pattern, parameters().zones, *current().node)) return false;
    }
    operators_.zrqopchk();
    return true;
  }

  // The forms of a word go back to the scanner, to be read as ordinary words inside an OR.
  bool zrqterm(const QueryToken& token) {
    const Classed word{token.text, token.classes};
    const auto mode = parameters().mode;
    const bool by_thesaurus = mode.has_any(TermMode::synonyms | TermMode::suffixes);
    std::vector<std::string> forms;
    if (!other_forms(word, by_thesaurus, forms) || !operators_.zrqopalc(any_of, true)) return false;
    parameters().zrqvpset(by_thesaurus ? Setting::expansion : Setting::lemma_level, 0,
                          highest_zone_);

    Classed fed = word;
    for (const std::string& form : forms) {
      for (const char c : " " + form) {
        const CharClass type = tables_.classes[static_cast<std::uint8_t>(c)];
        if (type == CharClass::ignored || type == CharClass::introducer) continue;
        fed.append({&c, 1}, std::string(1, static_cast<char>(type)));
      }
    }
    scanner_.inject(fed.text + static_cast<char>(csi) + '}', fed.classes);
    return true;
  }

  bool other_forms(const Classed& word, bool by_thesaurus, std::vector<std::string>& forms) {
    std::string folded = word.text;
    for (char& c : folded) {
      c = is_of(c, {CharClass::hyphen}) ? '-' : tables_.folding[static_cast<std::uint8_t>(c)];
    }
    const auto is_mark = [](char type) {
      return is_of(type, {CharClass::truncation, CharClass::wildcard});
    };
    if (std::ranges::any_of(word.classes, is_mark) ||
        zruswis(context_.vocabulary.stop_set(), folded)) {
      return true;
    }
    if (!by_thesaurus) {
      return !lemmatizer_ || lemmatizer_->zrqlookp(folded, word.classes, parameters().lemma_level,
                                                   context_.area.room(), forms);
    }
    if (thesaurus_ && parameters().mode.has(TermMode::synonyms)) thesaurus_->zrqtsyn(folded, forms);
    if (thesaurus_ && parameters().mode.has(TermMode::suffixes)) thesaurus_->zrqtsuf(folded, forms);
    return true;
  }

  // Operators

  bool zrqopnew(const QueryToken& token) {
    const char intermediate = first_of(token.intermediates);
    const auto items = parameter_items(token.parameters);
    const int number = items.empty() ? 0 : items.back().last;
    switch (token.final_byte) {
      case 't':
        return open_with_mode(all_of, Setting::and_mode, items);
      case 'x':
        return open_with_mode(negation, Setting::not_mode, items);
      case 'u':
        if (intermediate == '$') return operators_.zrqopalc(any_of, number % 2 == 1);
        if (intermediate != '+') return open_with_mode(any_of, Setting::or_mode, items);
        return open_giving_positions(filter, number != 0);
      case 'p':
        return open_with_mode(phrase, Setting::span, items);
      case 'y':
        return open_with_mode(near, Setting::window, items);
      case 'r':
        return open_giving_positions(stored_list, number == 1) && expect_literal({});
      case 'z':
        return open_comparison(first_of(token.parameters), intermediate);
      case 's':
        return open_zones(intermediate, items);
      default:
        return open_settings(intermediate, token.parameters, items);
    }
  }

  bool open_with_mode(NodeKind kind, Setting setting, const std::vector<ParameterItem>& items) {
    if (!operators_.zrqopalc(kind)) return false;
    for (const ParameterItem item : items) set(setting, item.last);
    return true;
  }

  bool open_giving_positions(NodeKind kind, bool gives_positions) {
    if (!operators_.zrqopalc(kind)) return false;
    current().node->gives_positions = gives_positions;
    return true;
  }

  bool expect_literal(Flags<TermMode> mode) {
    parameters().mode = mode;
    return true;
  }

  bool open_comparison(char relation, char intermediate) {
    // Two comparisons may share one close.
    if (current().node->kind == range && current().literals > 0) operators_.zrqopchk();
    const bool of_words = intermediate == '#';
    if (!operators_.zrqopalc(of_words ? any_of : range, of_words)) return false;
    current().relation = relation;
    current().intermediate = intermediate;
    return expect_literal({});
  }

  bool open_zones(char intermediate, const std::vector<ParameterItem>& items) {
    if (!operators_.zrqopalc(placeholder)) return false;
    if (intermediate == '$') {
      for (const ParameterItem item : items)
        parameters().pending_weight = std::min(item.last, heaviest_weight);
      return true;
    }
    parameters().zones.clear();
    for (const ParameterItem item : items) parameters().add_zones(item, highest_zone_);
    if (items.empty()) parameters().add_zones({}, highest_zone_);
    return true;
  }

  bool open_settings(char intermediate, std::string_view text,
                     const std::vector<ParameterItem>& items) {
    if (intermediate == '"') thesaurus_.reset();
    if (intermediate == '!') lemmatizer_.reset();
    if (intermediate == '"' || intermediate == '!') {
      return operators_.zrqopalc(intermediate == '"' ? thesaurus_setting : lemma_setting) &&
             expect_literal(TermMode::file_names);
    }
    if (!operators_.zrqopalc(placeholder)) return false;
    if (intermediate == '$') order_ = zrqraset(order_, text, highest_zone_);
    if (intermediate != 0) return true;
    for (const ParameterItem item : items) {
      set(static_cast<Setting>(item.first.value_or(item.last)), item.first ? item.last : 0);
    }
    return true;
  }

  // Of an AND or OR the first number is the mode, and a later one how many terms it keeps.
  void set(Setting setting, int value) {
    OpenOperator& open = current();
    if (setting < Setting::or_mode || setting > Setting::not_mode) {
      open.parameters.zrqvpset(setting, value, highest_zone_);
    } else if (open.best_terms && setting != Setting::not_mode) {
      open.best_terms = value;
    } else {
      open.best_terms = 0;
      const auto asked = static_cast<Combination>(value);
      if (order_.is_statistical()) {
        open.node->combination = asked > Combination::p_norm ? Combination::strict : asked;
      }
    }
  }

  bool zrqopend() {
    const NodeKind kind = operators_.innermost_closable().node->kind;
    operators_.zrqopchk();
    if (kind == thesaurus_setting && thesaurus_) {
      constexpr int synonyms_only = 1;
      constexpr int synonyms_and_suffixes = 3;
      set(Setting::expansion,
          parameters().lemma_level != 0 ? synonyms_only : synonyms_and_suffixes);
    }
    if (kind == lemma_setting && lemmatizer_) set(Setting::lemma_level, 1);
    return true;
  }

  // Literals

  bool zrqlitrl(const std::string& text) {
    OpenOperator& open = current();
    const bool is_first = open.literals++ == 0;
    switch (open.node->kind) {
      case any_of:
        return open.intermediate != '#' || add_number_words(text);
      case stored_list:
        return zrsbkopn(text);
      case thesaurus_setting:
        return open_named(text, thesaurus_);
      case lemma_setting:
        if (!is_first && lemmatizer_) lemmatizer_->set_level(text);
        return !is_first || open_named(text, lemmatizer_);
      case range:
        if (!is_first) zrserror(api_, second_literal_site, number_of(Error::syntax));
        return is_first && add_comparison(text);
      default:
        return true;
    }
  }

  bool may_name(std::string_view file) const {
    return !api_->state.find<FileNamesConfined>() || file.find('/') == std::string_view::npos;
  }

  // A thesaurus or rule file that is not there is passed over.
  template <typename File>
  bool open_named(const std::string& name, std::optional<File>& file) {
    ZRCFGLOC location;
    const bool found = !name.empty() && may_name(name) && zrfgsl(api_, name, location) == 0;
    zrecall(api_);
    if (found) file = File::open(api_, location.path, tables_);
    return !found || file || zregerr(api_) == Error::none;
  }

  // "id;path", where no path means the session store.
  bool zrsbkopn(std::string_view text) {
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos)
      return reject(api_, Error::bad_argument, stored_list_site);
    const std::string path(text.substr(0, text.find_last_not_of(' ') + 1).substr(semicolon + 1));
    if (!may_name(path)) return reject(api_, Error::not_found, stored_list_site);
    std::int32_t id = 0;
    zrufscnl(text, "", id);
    ZRQNODE& list = *current().node;
    if (read_stored_list(api_, path, id, context_.part, list.stored) != 0) return false;
    list.documents = static_cast<std::int32_t>(list.stored.size());
    for (const StoredHit& hit : list.stored) {
      list.normaliser = std::max<std::uint32_t>(list.normaliser, hit.positions.size());
    }
    return true;
  }

  bool add_number_words(std::string text) {
    const char first = first_of(text);
    const std::string prefix = is_digit(first) || is_letter(first) ? "" : std::string(1, first);
    if (!prefix.empty()) std::ranges::replace(text, first, ' ');
    const TermPattern numbers(prefix, zrqstolv(text, tables_.number_separators), tables_);
    return look_up(numbers, parameters().zones, *current().node);
  }

  bool add_comparison(std::string_view text) {
    const OpenOperator& open = current();
    if (open.intermediate != 0 && open.intermediate != '-') return true;
    NumberRange& bounds = open.node->bounds;
    if (open.intermediate == '-') {
      bounds = zrqstolv(text, tables_.number_separators);
    } else {
      const std::int32_t date = zrudston(text, Date::number | Date::strict);
      if (open.relation != '<') bounds.low = date;
      if (open.relation == '<' ? date != 0 : open.relation != '>') bounds.high = date;
    }
    return add_values(open.parameters.zones, *open.node);
  }

  // The values of a zone are the positions of one special word.
  bool add_values(const ZoneRanges& zones, ZRQNODE& comparison) {
    Node group = zrscrop(api_, context_.area, any_of);
    const ZoneRanges date_zone{{zones::date, zones::date}};
    if (!group || (zones != date_zone && !look_up({value_word, "", tables_}, zones, *group)) ||
        (covers(zones, zones::date) && !look_up({date_word, "", tables_}, date_zone, *group))) {
      return false;
    }
    group->weight_once = true;
    comparison.zones = zones;
    comparison.children.clear();
    comparison.children.push_back(operators_.finish({std::move(group), {}}));
    return true;
  }

  // Sorting needs each hit's value, and a query that only excludes needs the documents to exclude
  // from. Every document has a value in the date zone.
  bool add_order_field(ZRQNODE& root) {
    const auto is_missing = [](const Node& child) { return child->is_missing(); };
    if (std::ranges::all_of(root.children, is_missing)) return true;
    std::erase_if(root.children, [](const Node& child) { return child->kind == ignored; });
    return (order_.sort_zone == 0 && !matches_beyond_collection(root)) || zrqdtwcr(root);
  }

  bool zrqdtwcr(ZRQNODE& root) {
    const Zone zone = order_.sort_zone != 0 ? order_.sort_zone : zones::date;
    Node values = zrscrop(api_, context_.area, range);
    if (!values || !add_values({{zone, zone}}, *values)) return false;
    values->weight = 0;
    values->orders_hits = true;
    if (order_.sort_zone != 0)
      (order_.ascending ? values->bounds.high : values->bounds.low) = order_.sort_bound;
    root.children.push_back(
        operators_.finish({.node = std::move(values), .parameters = {}, .literals = 1}));
    return true;
  }

  const QueryContext& context_;
  ZRAPIH* api_;
  const ZRIVMTAB& tables_;
  Zone highest_zone_;
  ZRQSCAN scanner_;
  ResultOrder order_;
  TermWeights weights_;
  OperatorStack operators_;
  /// The text of the implicit phrase that is open.
  std::optional<Classed> joined_;
  std::optional<Thesaurus> thesaurus_;
  std::optional<Lemmatizer> lemmatizer_;
};

}  // namespace

std::optional<ParsedQuery> zrquery(const QueryContext& context, std::string_view text) {
  const Stream stream = zrfstro(context.api, text);
  return Parser(context, *stream).parse();
}

void confine_query_files(ZRAPIH* api) { api->state.get<FileNamesConfined>(); }

}  // namespace orvex
