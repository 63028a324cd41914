/*
 * Makes variants of words by applying replacement rules read from a file. `zrqlopen` has the rules
 * parsed into a table; for each word, `zrqlookp` collects the places where they match and gives
 * them to a `Generator`, which builds one variant for each set of matches that can be applied
 * together. Matches point into the rule table, so it must not change while they are in use.
 */
#include "engine/search/query/lemmatizer.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/file_stream.h"
#include "engine/base/text.h"
#include "engine/base/tokens.h"

namespace orvex {
namespace {

constexpr Site variant_site{285};
constexpr Site match_site{296};
constexpr Site rule_site{298};

constexpr char anywhere = ':';
constexpr char at_end = '%';
constexpr std::string_view rule_types = ":%>";
constexpr std::size_t rule_text_length = 4;
constexpr std::size_t most_rules = 40;
constexpr std::size_t most_matches = 30;
constexpr std::size_t longest_variant = 251;

// Suffix rules are for words that end in a run of at least two letters, hyphens allowed after
// those.
bool ends_in_letters(std::string_view classes) {
  const auto is_letter = [](char type) {
    return CharClass(type) == CharClass::letter || CharClass(type) == CharClass::accent;
  };
  // Stops at index 1 so that there is a character before it to look at; a single character never
  // qualifies. "AB-" passes, while "A-B" has no two letters side by side and "AB1" stops at the
  // digit.
  for (std::size_t i = classes.size(); i-- > 1;) {
    if (is_letter(classes[i]) && is_letter(classes[i - 1])) return true;
    if (!is_letter(classes[i]) && CharClass(classes[i]) != CharClass::hyphen) break;
  }
  return false;
}

}  // namespace

// Goes through the sets of matches that do not conflict, those with the later matches first.
class Lemmatizer::Generator {
 public:
  Generator(const std::string& word, std::vector<Match> matches, std::size_t room,
            std::vector<std::string>& variants)
      : word_(word), matches_(std::move(matches)), room_(room), variants_(variants) {}

  Error run() { return choose_among(matches_.size()); }

 private:
  // Tries each match first with it and then without it, from the last to the first. Two matches
  // that do not conflict give both, then the second, then the first; the empty set makes no
  // variant. An error ends the whole run.
  Error choose_among(std::size_t count) {
    if (count == 0) return chosen_.empty() ? Error::none : zrqlgvar();
    if (const Match& match = matches_[count - 1]; !conflicts(match)) {
      chosen_.push_back(match);
      if (const Error error = choose_among(count - 1); error != Error::none) return error;
      chosen_.pop_back();
    }
    return choose_among(count - 1);
  }

  bool conflicts(const Match& match) const {
    // Ranges that merely touch are no conflict: 2 characters at 3 and a match at 5 go together.
    // Suffix rules need the test by type, because one with an empty pattern only appends and
    // overlaps nothing.
    return std::ranges::any_of(chosen_, [&match](const Match& other) {
      return (match.rule->type == at_end && other.rule->type == at_end) ||
             (match.position < other.position + other.rule->pattern.size() &&
              other.position < match.position + match.rule->pattern.size());
    });
  }

  // Makes the variant in which the chosen matches are applied.
  Error zrqlgvar() {
    auto from_the_end = chosen_;
    // Works from the end backwards, so that a replacement of another length does not shift the
    // places still to be changed.
    std::ranges::sort(from_the_end, std::greater{}, &Match::position);
    std::string variant = word_;
    for (const auto& [position, rule] : from_the_end) {
      variant.replace(position, rule->pattern.size(), rule->replacement);
    }
    if (variant.size() > longest_variant) return Error::too_long;
    // Each variant takes one byte more than its length: a room of 5 holds a variant of 4
    // characters and is then used up.
    if (variant.size() >= room_) return Error::work_area_exhausted;
    room_ -= variant.size() + 1;
    variants_.push_back(std::move(variant));
    return Error::none;
  }

  const std::string& word_;
  std::vector<Match> matches_;
  std::vector<Match> chosen_;
  std::size_t room_;
  std::vector<std::string>& variants_;
};

std::optional<Lemmatizer> Lemmatizer::zrqlopen(ZRAPIH* api, const std::string& path,
                                               const ZRIVMTAB& tables) {
  const auto file = zrfsopn(api, path);
  if (!file) zrecall(api);
  Lemmatizer lemmatizer;
  lemmatizer.api_ = api;
  return file && lemmatizer.zrqlrtab(file.get(), tables) ? std::optional(lemmatizer) : std::nullopt;
}

// Rules are folded as the words are, so that either may be written in any case.
bool Lemmatizer::zrqlrtab(ZRFILE* file, const ZRIVMTAB& tables) {
  const auto up_to_blank = [](const std::string& text) { return text.substr(0, text.find(' ')); };
  for (int type; (type = zrfnxtc(file)) != no_byte;) {
    // A rule starts at any of the type characters, even in the middle of a line, so a comment must
    // not contain them.
    if (!is_one_of(type, rule_types)) continue;
    std::string line;
    for (int c; (c = zrfnxtc(file)) != no_byte && !is_one_of(c, "\n\r");) {
      line += static_cast<char>(tables.folding[std::abs(c)]);
    }
    // Rules of type ">" count towards the 40 as well, although they are never applied.
    if (line.size() > 2 * rule_text_length || rules_.size() == most_rules) {
      return reject(api_, rules_.size() == most_rules ? Error::busy : Error::syntax, rule_site);
    }
    // Padding lets a short line be cut at fixed places: "%IES Y" gives the pattern "IES" and the
    // replacement "Y". Neither can contain a blank.
    line.resize(2 * rule_text_length, ' ');
    rules_.push_back({static_cast<char>(type), up_to_blank(line.substr(0, rule_text_length)),
                      up_to_blank(line.substr(rule_text_length))});
  }
  return !file->failed();
}

void Lemmatizer::set_level(std::string_view text) { zrufscnl(text, "", level_); }

std::vector<Lemmatizer::Match> Lemmatizer::zrqlprm(const std::string& word, bool has_suffix) const {
  std::vector<Match> matches;
  for (const Rule& rule : rules_) {
    // For "PARTIES" and the pattern "IES" the match is at 7 - 3 = 4.
    if (rule.type == at_end && has_suffix && word.ends_with(rule.pattern)) {
      matches.push_back({word.size() - rule.pattern.size(), &rule});
    }
    // An empty pattern would be found at every place in the word.
    if (rule.type != anywhere || rule.pattern.empty()) continue;
    // Going on by one character also finds matches that overlap, such as "AA" at 0 and 1 in "AAA";
    // the generator never applies those together.
    for (auto at = word.find(rule.pattern); at != word.npos; at = word.find(rule.pattern, at + 1)) {
      matches.push_back({at, &rule});
    }
  }
  return matches;
}

bool Lemmatizer::zrqlookp(const std::string& word, std::string_view classes, int level,
                          std::size_t room, std::vector<std::string>& variants) const {
  // Only level 1 defers to the level that was set; a higher one applies the rules even if that is
  // 0. With the rules off, the call succeeds and adds nothing.
  if ((level == 1 ? level_ : level) <= 0) return true;
  auto matches = zrqlprm(word, ends_in_letters(classes));
  // Each further match can double the number of sets to go through, hence the limit.
  if (matches.size() > most_matches) return reject(api_, Error::busy, match_site);
  const Error error = Generator(word, std::move(matches), room, variants).run();
  // Variants made before the error stay in `variants`.
  if (error != Error::none) zreserr(api_, error, variant_site);
  return error == Error::none;
}

}  // namespace orvex
