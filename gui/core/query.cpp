/*
 * Translates the rows of a search form into one string of control sequences. parse_one_query sends
 * a row's text to the date parser or, through get_next_term and RowWriter, to the general one, and
 * wraps the result with its field. create_query_string merges the rows from the bottom up. An
 * invalid text travels upwards as an empty optional until it becomes a complaint about its row.
 */
#include "gui/core/query.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text.h"
#include "platform/translate.h"

namespace gui {
namespace {

// The control sequences of the engine's query language.
const std::string and_open = "\033[t ";
const std::string fuzzy_and_open = "\033[1t ";
const std::string or_open = "\033[u ";
const std::string near_open = "\033[y ";
const std::string phrase_open = "\033[p ";
// Unlike the and, or, near and phrase openings, this gets no close of its own; it stands directly
// before what it excludes.
const std::string not_open = "\033[x ";
const std::string close = "\033[}";
const std::string truncation = "\033[-w ";
const std::string literal_on = "\033[12v";
const std::string literal_off = "\033[11v";
const std::string ranking_and_thesaurus = "\033[2:4$v\033[\"vokv.zrh\033[}";

constexpr std::string_view blanks = " \t";
// The position of a bracket in this string is its index in closing_brackets, in unclosed_ and in
// the array of openings in write(), so all four must keep one order.
constexpr std::string_view opening_brackets = "[{(";
constexpr std::string_view closing_brackets = "]})";

const std::string& conjunction(const QueryOptions& options) {
  return options.fuzzy ? fuzzy_and_open : and_open;
}

// The text is a view into the row being parsed and must not outlive it.
struct Term {
  enum class Kind { word, phrase, unclosed_phrase, open, close, negation, truncation };

  Kind kind;
  std::string_view text{};
};

// Takes the next term off the text. Blanks at the very end count as an empty word.
Term get_next_term(std::string_view& rest) {
  using Kind = Term::Kind;
  // A count of npos takes all that is left, so a failed find needs no special case below.
  const auto take = [&rest](std::size_t count) {
    const auto taken = rest.substr(0, count);
    rest.remove_prefix(taken.size());
    return taken;
  };
  take(rest.find_first_not_of(blanks));
  if (rest.find_first_of(opening_brackets) == 0) return {Kind::open, take(1)};
  if (rest.find_first_of(closing_brackets) == 0) return {Kind::close, take(1)};
  if (rest.starts_with('!')) return {Kind::negation, take(1)};
  if (rest.starts_with('*')) return {Kind::truncation, take(1)};
  if (!rest.starts_with('"')) return {Kind::word, take(rest.find_first_of("]*{}()!\" \t"))};
  take(1);
  const auto phrase = take(rest.find('"'));
  // With no closing quote the phrase has swallowed the rest, and nothing remains to take here. An
  // empty pair of quotes still counts as a phrase.
  return {take(1).empty() ? Kind::unclosed_phrase : Kind::phrase, phrase};
}

// Collects the output for one row, term by term, with the counts that decide whether the row is
// valid. Once write() has returned false, the output is not to be used.
class RowWriter {
 public:
  explicit RowWriter(const QueryOptions& options) : options_(options) {}

  /// False when the term makes the row invalid.
  bool write(const Term& term);

  std::optional<std::string> finish() const {
    const bool balanced = unclosed_ == decltype(unclosed_){};
    // A negation still pending means that nothing followed it, as in "cat !".
    if (!balanced || negation_pending_ || operands_ == 0) return std::nullopt;
    return output_;
  }

 private:
  void write_operand(const std::string& text) {
    // The blank parts this operand from the next; write() takes it off again before a truncation.
    output_ += text + ' ';
    ++operands_;
    negation_pending_ = false;
  }
  std::string word_form(std::string_view word) const;

  const QueryOptions& options_;
  std::string output_;
  std::array<int, opening_brackets.size()> unclosed_{};
  int operands_ = 0;
  bool negation_pending_ = false;
  bool after_word_ = false;
};

bool RowWriter::write(const Term& term) {
  using Kind = Term::Kind;
  // Stores the state for the next term and hands back that of the previous one, whichever case
  // follows.
  const bool follows_word = std::exchange(after_word_, term.kind == Kind::word);
  switch (term.kind) {
    case Kind::word:
      write_operand(word_form(term.text));
      return true;
    case Kind::phrase:
      write_operand(phrase_open + std::string(term.text) + close);
      return true;
    case Kind::open: {
      const auto bracket = opening_brackets.find(term.text);
      ++unclosed_[bracket];
      output_ += std::array{conjunction(options_), or_open, near_open}[bracket];
      return true;
    }
    case Kind::close:
      --unclosed_[closing_brackets.find(term.text)];
      output_ += close + ' ';
      // "[cat]" is refused here, since only one operand has been written.
      return operands_ >= 2;
    case Kind::negation:
      negation_pending_ = true;
      output_ += not_open;
      return output_ != not_open;  // A row cannot begin by excluding.
    case Kind::truncation:
      // Without the blank the sequence sits directly on the word. The tokenizer skips blanks, so
      // "comp *" gives the same as "comp*".
      if (follows_word) output_.pop_back();
      output_ += truncation;
      return true;
    case Kind::unclosed_phrase:
      break;
  }
  return false;
}

std::string RowWriter::word_form(std::string_view word) const {
  const auto same = [word](const auto& term) {
    return platform::compare_ignoring_case(term, word) == 0;
  };
  // The list is matched regardless of case, so "C++" is covered by "c++"; the word keeps the
  // user's spelling.
  const bool literal =
      word.find('?') != std::string_view::npos || std::ranges::any_of(options_.literals, same);
  return literal ? literal_on + std::string(word) + literal_off : std::string(word);
}

std::string comparison(char sign) { return std::string("\033[") + sign + "z "; }

std::string field_ranges(int zone) {
  if (zone == entire_document_zone) return "\033[32:255s ";
  // Zone 28 is a date zone and gives "32;28" in the sequence, while zone 40 gives just "40".
  return (is_date_zone(zone) ? "\033[32;" : "\033[") + std::to_string(zone) + "s ";
}

}  // namespace

std::optional<std::string> parse_query(std::string_view text, const QueryOptions& options) {
  RowWriter writer(options);
  while (!text.empty()) {
    // Each call consumes at least one character, so the loop ends. "[cat dog]" becomes and_open,
    // "cat ", "dog ", close and a blank.
    if (!writer.write(get_next_term(text))) return std::nullopt;
  }
  return writer.finish();
}

std::optional<std::string> parse_date_query(std::string_view text, const QueryOptions& options) {
  std::string output;
  int unclosed = 0;
  bool sign_pending = false;
  bool in_date = false;
  bool has_date = false;
  for (const char c : text) {
    const bool is_digit = c >= '0' && c <= '9';
    if (is_digit) {
      // The first digit of a date without a sign brings its own "=", so "1995 >1996" compares with
      // = and then with >.
      if (!sign_pending && !in_date) output += comparison('=');
      output += c;
      sign_pending = false;
      has_date = true;
    } else if (!sign_pending && (c == '=' || c == '>' || c == '<')) {
      output += comparison(c);
      sign_pending = true;
    } else if (!sign_pending && (c == '[' || c == ']')) {
      output += c == '[' ? conjunction(options) : ' ' + close;
      unclosed += c == '[' ? 1 : -1;
    } else if (blanks.find(c) == std::string_view::npos) {
      return std::nullopt;
    }
    in_date = is_digit;
  }
  if (unclosed != 0 || sign_pending || !has_date) return std::nullopt;
  return output + ' ' + close;
}

std::optional<std::string> parse_one_query(const QueryRow& row, const QueryOptions& options) {
  // An empty row is valid and yields an empty query, which merge_two_queries leaves out; an empty
  // optional means an error.
  if (row.text.empty()) return "";
  const int zone = row.field.zone == 0 ? entire_document_zone : row.field.zone;
  const auto terms =
      is_date_zone(zone) ? parse_date_query(row.text, options) : parse_query(row.text, options);
  if (!terms) return std::nullopt;
  // The outer "and" ties the field to the terms and stays plain in fuzzy mode; only the inner one,
  // around the user's terms, follows the option.
  return and_open + field_ranges(zone) + conjunction(options) + *terms + ' ' + close + ' ' + close;
}

std::string merge_two_queries(const std::string& first, const std::string& second, Join join) {
  // With one side empty the other passes unchanged and the join has no effect.
  if (first.empty() || second.empty()) return first + second;
  return (join == Join::either ? or_open : and_open) + first + ' ' +
         (join == Join::but_not ? not_open : "") + second + ' ' + close;
}

BuiltQuery create_query_string(const Form& form, const QueryOptions& options) {
  constexpr std::array<const char*, row_count> complaints{
      "Invalid search <1st line>!", "Invalid search <2nd line>!", "Invalid search <3rd line>!",
      "Invalid search <4th line>!"};
  // Checked first, since blank rows would otherwise yield a query of nothing but the fixed prefix.
  if (form.is_blank()) return {.complaint = platform::translate("Nothing to search on!")};

  std::string below;
  Join join = Join::both;  // That of the nearest filled row below.
  // The index is unsigned, so it is tested before it is decremented. For A Not B Or C, the pass
  // over B merges it with C by Or, and the pass over A then excludes that whole result.
  for (auto index = form.rows_in_use(); index-- > 0;) {
    const auto& row = form.rows[index];
    const auto query = parse_one_query(row, options);
    // Of several invalid rows, the lowest is the one reported.
    if (!query) return {.complaint = platform::translate(complaints[index])};
    below = merge_two_queries(*query, below, join);
    // An empty row leaves the join alone, so the filled row below it is joined to the next filled
    // row above. The join of the topmost filled row goes unused.
    if (!query->empty()) join = row.join;
  }
  return {.text = ranking_and_thesaurus + ' ' + below + ' '};
}

}  // namespace gui
