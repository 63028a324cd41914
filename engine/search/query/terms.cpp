/*
 * Finds the vocabulary entries that a query word stands for and hangs them as term nodes under an
 * operator. zrqtmadd sets a TermCollector on the vocabulary, which looks up the first possible
 * entry and steps forward while TermPattern::reaches holds, keeping the entries for which matches
 * holds too. The vocabulary's key form decides whether one walk is enough or each zone needs its
 * own. Nodes join the group only after all walks have succeeded, so a failed search leaves the
 * group unchanged. zrqlgidf turns the document counts into weights.
 */
#include "engine/search/query/terms.h"

#include <algorithm>
#include <bit>

#include "engine/base/text.h"

namespace orvex {
namespace {

constexpr char any_character = static_cast<char>(CharClass::wildcard);

class TermCollector {
 public:
  TermCollector(ZRAPIH* api, ZRSAREA& area, Vocabulary& vocabulary, const TermPattern& pattern)
      : api_(api), area_(area), vocabulary_(vocabulary), pattern_(pattern) {}

  // The zones of a word lie together, so one walk sees them all.
  bool collect_by_word(const ZoneRanges& zones) {
    return zrqtmfnd(zones.front().low) && walk([](Zone) { return true; }, zones);
  }

  // The words of a zone lie together. A look-up that overshoots names the next zone that has any.
  bool collect_by_zone(const ZoneRanges& zones) {
    // Kept across ranges, so overlapping ones are not walked twice: after 1 to 5, a range of 3 to
    // 8 resumes at 6 or later. If the walk of zone 2 ends on an entry of zone 6, zones 3 to 5 are
    // skipped.
    int zone = 0;
    for (const ZoneRange range : zones) {
      for (zone = std::max<int>(zone, range.low); zone <= range.high;
           zone = std::max<int>(zone + 1, entry_.zone)) {
        if (!zrqtmfnd(zone) || !walk([zone](Zone at) { return at == zone; }, zones)) return false;
      }
    }
    return true;
  }

  std::vector<Node> terms;
  bool is_stop_word = false;
  bool found_stem = false;

 private:
  // Finds the first entry that could match.
  bool zrqtmfnd(Zone zone) {
    const Lookup found = vocabulary_.find(entry_, pattern_.first_possible(), zone);
    is_stop_word = is_stop_word || found == Lookup::stop_word;
    return found != Lookup::failed;
  }

  // A walk ends at the first term out of its reach, as a look-up that finds nothing does, and
  // makes as sure that none was hidden.
  template <typename InReach>
  bool walk(InReach in_reach, const ZoneRanges& zones) {
    bool stepped = false;
    for (; !entry_.word.empty() && in_reach(entry_.zone) && pattern_.reaches(entry_.word);
         stepped = true) {
      const bool wanted = entry_.offset != ZRDCTENT::no_postings && covers(zones, entry_.zone) &&
                          pattern_.matches(entry_.word);
      if (!(wanted ? zrqtmnod() : vocabulary_.step(entry_, nullptr))) return false;
    }
    return !stepped || entry_.word.empty() || vocabulary_.rest_is_sound();
  }

  // Makes the entry a term, and steps on.
  bool zrqtmnod() {
    Node term = zrscrop(api_, area_, NodeKind::term);
    if (!term) return false;
    found_stem = found_stem || entry_.word == pattern_.stem();
    term->extent = static_cast<std::int32_t>(entry_.word.size());
    term->documents = entry_.documents;
    term->occurrences = entry_.occurrences;
    term->normaliser = entry_.most_in_one_document;
    return vocabulary_.step(entry_, &terms.emplace_back(std::move(term))->postings);
  }

  ZRAPIH* api_;
  ZRSAREA& area_;
  Vocabulary& vocabulary_;
  const TermPattern& pattern_;
  ZRDCTENT entry_;
};

// A logarithm in eighths.
int fine_logarithm(std::uint64_t value) {
  constexpr int steps = 8;
  if (value < steps) return static_cast<int>(value);
  const int halvings = static_cast<int>(std::bit_width(value)) - 4;
  return steps * halvings + static_cast<int>(value >> halvings) % steps;
}

}  // namespace

// The classes run parallel to the text. What follows a truncation mark is dropped, and the rest is
// split at the first wildcard: "c?t*" gives the stem "c", the rest "?t" and truncation. The tables
// are held by reference and must outlive the pattern.
TermPattern::TermPattern(std::string_view text, std::string_view classes, const ZRIVMTAB& tables)
    : tables_(tables) {
  const std::size_t end = classes.find(static_cast<char>(CharClass::truncation));
  truncated_ = end != std::string_view::npos;
  text = text.substr(0, end);
  stem_ = text.substr(0, classes.find(any_character));
  rest_ = text.substr(stem_.size());
}

TermPattern::TermPattern(std::string_view prefix, NumberRange range, const ZRIVMTAB& tables)
    : tables_(tables), stem_(prefix), numbers_(range) {}

// Decides when a walk may stop, so it may accept words that matches refuses. For numbers the reach
// ends once the character after the prefix sorts above "9". An exact word reaches as far as its
// allowed ending: with "s" the walk goes on up to the stem plus "s", and without an ending it
// stops after the stem itself.
bool TermPattern::reaches(std::string_view word) const {
  if (!take_prefix(word, std::string_view(stem_))) return false;
  if (numbers_) return word.empty() || static_cast<std::uint8_t>(word.front()) <= '9';
  return !is_exact() || word <= ending_;
}

bool TermPattern::matches(std::string_view word) const {
  // Removes the stem without comparing it, so reaches must have accepted the word first.
  word.remove_prefix(stem_.size());
  if (numbers_) return matches_number(word);
  for (const char wanted : rest_) {
    if (word.empty() || (wanted != any_character && wanted != word.front())) return false;
    const bool accented = tables_.classes[bytes_of(word).front()] == CharClass::accent;
    // A wildcard that meets an accent byte takes the following byte too, so an accented letter
    // counts as one character.
    word.remove_prefix(wanted == any_character && accented && word.size() > 1 ? 2 : 1);
  }
  return truncated_ || word.empty() || word == ending_;
}

bool TermPattern::matches_number(std::string_view digits) const {
  const std::string_view separators = tables_.number_separators;
  const auto belongs = [separators](char c) { return is_digit(c) || is_one_of(c, separators); };
  if (digits.empty() || !is_digit(digits.front()) || !std::ranges::all_of(digits, belongs)) {
    return false;
  }
  std::int32_t value = 0;
  // The first separator may occur in the word but is not handed to the number scan. The test for
  // an empty list matters because substr(1) of an empty view throws.
  zrufscnl(digits, separators.substr(separators.empty() ? 0 : 1), value);
  return numbers_->holds(value);
}

bool zrqtmadd(ZRAPIH* api, ZRSAREA& area, Vocabulary& vocabulary, const TermPattern& pattern,
              ZoneRanges zones, ZRQNODE& group) {
  TermCollector found(api, area, vocabulary, pattern);
  std::ranges::sort(zones);
  // Without zones, or with a stem that begins with the end mark, there is no look-up and the word
  // counts as absent.
  const bool searchable = !zones.empty() && !pattern.stem().starts_with(KeyForm::end_mark);
  if (searchable && !(vocabulary.key_form().zone_last() ? found.collect_by_word(zones)
                                                        : found.collect_by_zone(zones))) {
    return false;
  }
  // A stop word is ignored rather than absent. This holds even if entries matched through the
  // allowed ending, unless the stem itself was among the terms; patterns with wildcards,
  // truncation or numbers are not ignored.
  const bool ignored = pattern.is_exact() && found.is_stop_word && !found.found_stem;
  if (ignored || found.terms.empty()) {
    Node missing = zrscrop(api, area, ignored ? NodeKind::ignored : NodeKind::absent);
    if (!missing) return false;
    missing->extent = static_cast<std::int32_t>(pattern.stem().size());
    group.children.push_back(std::move(missing));
  } else {
    std::ranges::move(found.terms, std::back_inserter(group.children));
  }
  return true;
}

std::int32_t zrqlgidf(std::int32_t documents, std::int32_t all_documents, int method_weight) {
  if (documents <= 0 || all_documents <= 0) return 0;
  const auto all = static_cast<std::uint64_t>(all_documents);
  // At full weight the result is a whole logarithm: 10 of 1000 documents give a ratio of 100 and a
  // weight of 6. Otherwise it is in eighths, less the logarithm of full weight over method weight.
  // At half weight a ratio of 10 gives 26 - 8 = 18. The method weight is a divisor and must not be
  // zero.
  if (method_weight == ResultOrder::full_weight) {
    return std::max(static_cast<int>(std::bit_width(all / documents)) - 1, 0);
  }
  const int least = fine_logarithm(8 * ResultOrder::full_weight / method_weight);
  return std::max(fine_logarithm(8 * all / documents) - least, 0);
}

}  // namespace orvex
