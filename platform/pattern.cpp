/*
 * Turns a pattern into a POSIX extended expression in one pass, and gathers along the way the
 * literal prefix, the anchoring and the numbers of the marked groups. `compile` runs a Translator
 * over a fresh Pattern and hands the expression to regcomp, whose verdict is the last word. `part`
 * tries the cheap prefix test before `run` asks the library. Compiling and matching both happen
 * under PlainLocale, and copies of a Pattern share one Compiled.
 */
#include "platform/pattern.h"

#include <locale.h>
#include <regex.h>

#include <bitset>
#include <charconv>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr unsigned most_repeats = 255;
using ByteSet = std::bitset<256>;

// In another locale the library would match characters, not bytes.
class PlainLocale {
 public:
  // Switches the calling thread alone. The locale object is made once and kept until the process
  // ends.
  PlainLocale() {
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", nullptr);
    previous_ = ::uselocale(plain);
  }
  PlainLocale(const PlainLocale&) = delete;
  ~PlainLocale() { ::uselocale(previous_); }

 private:
  locale_t previous_;
};

std::string quoted(char c) {
  const bool special = std::string_view(".[\\()*+?{|^$").find(c) != std::string_view::npos;
  return special ? std::string{'\\', c} : std::string{c};
}

// "]", "^" and "-" are themselves only in certain places of a bracket expression.
std::string bracket_expression(const ByteSet& set) {
  std::string members = set[']'] ? "]" : "";
  // NUL is left out, as it would end the C string. Ascending order also puts ":", "." and "="
  // before "[", so "[[:a]" becomes "[:[a]" and opens no character class.
  for (std::size_t byte = 1; byte < set.size(); ++byte) {
    if (set[byte] && byte != ']' && byte != '^' && byte != '-') members += static_cast<char>(byte);
  }
  // With nothing to stand before it, "^" would negate the set.
  if (members.empty() && set['^']) return set['-'] ? "[-^]" : "\\^";
  return '[' + members + (set['^'] ? "^" : "") + (set['-'] ? "-" : "") + ']';
}

bool is_repeat_count(std::string_view digits) {
  unsigned count = 0;
  const auto [end, error] = std::from_chars(digits.begin(), digits.end(), count);
  return error == std::errc() && end == digits.end() && count <= most_repeats;
}

}  // namespace

struct Pattern::Compiled {
  explicit Compiled(const std::string& expression)
      : is_valid(::regcomp(&regex, expression.c_str(), REG_EXTENDED) == 0) {}
  Compiled(const Compiled&) = delete;
  ~Compiled() {
    if (is_valid) ::regfree(&regex);
  }

  // Must stay declared before `is_valid`, whose initializer fills it; in the other order `regex{}`
  // would wipe the compiled result.
  regex_t regex{};
  bool is_valid;
};

class Pattern::Translator {
 public:
  Translator(std::string_view text, Pattern& pattern) : rest_(text), pattern_(pattern) {}

  bool run() {
    pattern_.anchored_ = take('^');
    if (pattern_.anchored_) pattern_.expression_ = "^";
    while (!rest_.empty()) {
      if (!step(next())) return false;
    }
    return open_groups_.empty();
  }

 private:
  struct Group {
    std::size_t number;
    std::size_t prefix_size;
  };

  char next() { return std::exchange(rest_, rest_.substr(1)).front(); }
  bool take(char c) { return rest_.starts_with(c) && next(); }

  bool step(char c) {
    // Handlers clear the flag where a following "*", "+" or "{" is a plain byte, so "*a" matches a
    // star and an "a".
    const bool repeats = can_repeat_;
    can_repeat_ = true;
    if ((c == '*' || c == '+') && repeats) return add_repeat(std::string{c});
    if (c == '{' && repeats) return add_counted_repeat();
    // Noted before the item adds its bytes: in "ab*" it is 1, and the repeat cuts the prefix "ab"
    // back to "a".
    repeatable_start_ = pattern_.prefix_.size();
    if (c == '[') return add_set();
    if (c == '(') return open_group();
    if (c == ')') return close_group();
    if (c == '.' || c == '$') {
      can_repeat_ = c == '.';
      return add_operator(std::string{c});
    }
    if (c == '\\' && rest_.empty()) return false;
    if (c == '\\') c = next();
    pattern_.expression_ += quoted(c);
    if (in_prefix_) pattern_.prefix_ += c;
    return c != '\0';
  }

  bool add_bracket(std::string_view text) {
    pattern_.expression_ += text;
    pattern_.is_literal_ = false;
    return true;
  }

  bool add_operator(std::string_view text) {
    in_prefix_ = false;
    return add_bracket(text);
  }

  // What is repeated may be absent from a match.
  bool add_repeat(std::string_view text) {
    // "+" and "{2}" cut it too. A shorter prefix is still true of every match and merely rules out
    // fewer texts.
    pattern_.prefix_ = pattern_.prefix_.substr(0, repeatable_start_);
    can_repeat_ = false;
    return add_operator(text);
  }

  bool add_counted_repeat() {
    const std::string_view counts = rest_.substr(0, rest_.find('}'));
    rest_.remove_prefix(counts.size());
    const std::string_view least = counts.substr(0, counts.find(','));
    // Without a comma `least` is the whole of `counts`, and one past it would make substr throw.
    // An upper bound below the lower one is left for regcomp to refuse.
    const std::string_view most = counts.substr(std::min(least.size() + 1, counts.size()));
    return take('}') && is_repeat_count(least) && (most.empty() || is_repeat_count(most)) &&
           add_repeat('{' + std::string(counts) + '}');
  }

  bool add_set() {
    const bool negated = take('^');
    ByteSet set;
    // The first byte is read before "]" is looked for, so "[]a]" holds "]" and "a", while "[]"
    // runs out of text and fails.
    do {
      if (rest_.empty()) return false;
      const auto low = static_cast<unsigned char>(next());
      // A "-" right before the closing "]" is a member, not a range.
      const bool is_range = rest_.size() > 1 && rest_[1] != ']' && take('-');
      const auto high = is_range ? static_cast<unsigned char>(next()) : low;
      if (high < low) return false;
      // The counter is wider than a byte, or a range up to 255 would never end.
      for (unsigned byte = low; byte <= high; ++byte) set.set(byte);
    } while (!take(']'));
    return add_operator(bracket_expression(negated ? ~set : set));
  }

  bool open_group() {
    // Numbers start at 1, as regexec counts groups; 0 in `groups_` means that no part is marked.
    open_groups_.push_back({++group_count_, pattern_.prefix_.size()});
    can_repeat_ = false;
    return add_bracket("(");
  }

  bool close_group() {
    if (open_groups_.empty()) return false;
    // Any other "$" is left unread, to be taken as the end of the text.
    if (rest_.size() > 1 && rest_[1] >= '0' && rest_[1] <= '9' && take('$')) {
      pattern_.groups_[next() - '0'] = open_groups_.back().number;
    }
    // A repeat now covers the whole group: in "^x(a(bc)d.)*y" the prefix "xabcd" falls back to
    // "x".
    repeatable_start_ = open_groups_.back().prefix_size;
    open_groups_.pop_back();
    return add_bracket(")");
  }

  std::string_view rest_;
  Pattern& pattern_;
  std::vector<Group> open_groups_;
  std::size_t group_count_ = 0;
  bool can_repeat_ = false;
  /// Nothing but plain bytes and brackets has been read.
  bool in_prefix_ = true;
  /// How long the prefix was before the last byte, set or group.
  std::size_t repeatable_start_ = 0;
};

std::optional<Pattern> Pattern::compile(std::string_view text) {
  Pattern pattern;
  if (!Translator(text, pattern).run()) return std::nullopt;
  const PlainLocale locale;
  pattern.compiled_ = std::make_shared<Compiled>(pattern.expression_);
  return pattern.compiled_->is_valid ? std::optional(std::move(pattern)) : std::nullopt;
}

// Group 0 asks only whether the text matches, which is much the cheaper question.
std::optional<std::string_view> Pattern::run(std::string_view text, std::size_t group) const {
  const PlainLocale locale;
  const std::string terminated(text);
  std::vector<regmatch_t> found(group == 0 ? 0 : group + 1);
  if (::regexec(&compiled_->regex, terminated.c_str(), found.size(), found.data(), 0) != 0) {
    return std::nullopt;
  }
  // The text matched but the group took no part in it, which gives an empty part rather than none.
  if (group == 0 || found[group].rm_so < 0) return std::string_view();
  // The offsets come from the local copy but are applied to the caller's text, so the result lives
  // as long as that text.
  return text.substr(found[group].rm_so, found[group].rm_eo - found[group].rm_so);
}

std::optional<std::string_view> Pattern::part(std::string_view text, std::size_t n) const {
  return has_part(n) && may_match(text) ? run(text, groups_[n]) : std::nullopt;
}

}  // namespace platform
