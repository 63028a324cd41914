#include "engine/search/evaluation/word_phrase.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/search/evaluation/proximity.h"
#include "engine/search/failure.h"

namespace orvex {
namespace {

// Of one form's matches, which are all of one extent, keeps those that a later match begins at
// most `gap` after the end of, as `keep_followed` does. A match is followed by the first later one
// from its end on, if by any: so for each later one, those are kept that end after the one before
// it and at most `gap` before it. Few words of a phrase are followed, and the others are stepped
// over by their positions alone.
void keep_followed_by(Spans spans, Spans later, std::int32_t gap, std::vector<Span>& kept) {
  if (spans.empty()) return;
  const std::int64_t extent = spans.front().extent;
  std::size_t place = 0;
  std::int64_t last_later = std::numeric_limits<std::int64_t>::min();
  for (const Span& next : later) {
    const std::int64_t first_end = std::max(last_later + 1, std::int64_t{next.position} - gap);
    const std::int64_t first_position = first_end - extent;
    while (place < spans.size() && spans[place].position < first_position) ++place;
    for (; place < spans.size() && spans[place].position + extent <= next.position; ++place)
      kept.push_back(spans[place]);
    if (place == spans.size()) return;
    last_later = next.position;
  }
}

}  // namespace

WordPhrase::WordPhrase(std::span<const std::vector<TermCursor*>> words,
                       std::span<const std::int32_t> gaps) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    Word& word = words_.emplace_back();
    word.gap = gaps[i];
    for (TermCursor* term : words[i]) word.forms.push_back({0, term, nullptr, nullptr});
  }
}

bool WordPhrase::Word::move_to(std::int64_t position) {
  at = at < spans.size() && spans[at].position < position
           ? place_after(spans, at, position)
           : spans.size() - from_position(spans, position).size();
  return at < spans.size();
}

bool WordPhrase::start() {
  started_ = true;
  for (Word& word : words_) {
    for (std::size_t place = word.forms.size(); place-- > 0;) {
      if (!refill(word, place) && zrsquit != Error::none) return false;
    }
    std::ranges::sort(word.forms, {}, &Form::next_document);
    word.first = word.forms.empty() ? no_document : word.forms.front().next_document();
  }
  return true;
}

bool WordPhrase::refill(Word& word, std::size_t place) {
  Form& form = word.forms[place];
  const std::span<const position_blocks::Document> read = form.term->take_documents();
  form.next = read.data();
  form.end = read.data() + read.size();
  if (!read.empty()) {
    form.number = form.next->number;
    return true;
  }
  word.forms.erase(word.forms.begin() + static_cast<std::ptrdiff_t>(place));
  return false;
}

// The form with the least next document is moved on, and sinks to its place among the others.
// Mostly one form has most of a word's documents, and stays first.
[[gnu::always_inline]] inline std::int32_t WordPhrase::reach(Word& word, std::int32_t target) {
  return word.first >= target ? word.first : reach_on(word, target);
}

[[gnu::always_inline]] inline std::int32_t WordPhrase::reach_on(Word& word, std::int32_t target) {
  while (!word.forms.empty() && word.forms.front().next_document() < target) {
    Form& form = word.forms.front();
    const position_blocks::Document* next = form.next;
    while (next != form.end && next->number < target) ++next;
    form.next = next;
    if (next != form.end) {
      form.number = next->number;
    } else {
      if (!refill(word, 0)) {
        if (zrsquit != Error::none) return word.first = no_document;
        continue;
      }
      if (word.forms.front().next_document() < target) continue;
    }
    for (std::size_t place = 1;
         place < word.forms.size() &&
         word.forms[place].next_document() < word.forms[place - 1].next_document();
         ++place) {
      std::swap(word.forms[place], word.forms[place - 1]);
    }
  }
  return word.first = word.forms.empty() ? no_document : word.forms.front().next_document();
}

// The words take each other's documents as targets in turn, as the phrase's cursor has them do.
std::int32_t WordPhrase::next() {
  if (!started_ && !start()) return no_document;
  for (std::int32_t target = next_target_;;) {
    for (std::size_t agreed = 0, word = 0; agreed < words_.size();) {
      const std::int32_t first = reach(words_[word], target);
      if (first == no_document) return no_document;
      agreed = first == target ? agreed + 1 : 1;
      target = first;
      if (++word == words_.size()) word = 0;
    }
    next_target_ = target + 1;
    stand_at(target);
    const bool matched = matches();
    if (zrsquit != Error::none) return no_document;
    if (matched) return target;
    ++target;
  }
}

// The forms of each word that are in the document are its first ones.
void WordPhrase::stand_at(std::int32_t document) {
  for (Word& word : words_) {
    word.present = 0;
    word.counted = 0;
    word.counted_place = 0;
    word.merged.clear();
    for (const Form& form : word.forms) {
      if (form.next_document() != document) break;
      form.term->stand_at(*form.next);
      ++word.present;
    }
  }
}

Spans WordPhrase::matches_of(Word& word) {
  if (word.present == 1) return word.forms.front().term->zrswdfnd();
  for (const Form& form : word.at_document()) merge_into(word.merged, form.term->zrswdfnd());
  return word.merged;
}

// From the last word backward, each keeps the matches from which the rest of the phrase follows.
bool WordPhrase::matches() {
  words_.back().spans = matches_of(words_.back());
  for (std::size_t i = words_.size() - 1; i > 0; --i) {
    const Spans later = words_[i].spans;
    if (later.empty()) return false;
    Word& word = words_[i - 1];
    word.kept.clear();
    // What begins after the last later match, nothing follows. The forms are looked at one by
    // one, and only what they keep is merged.
    const std::int64_t limit = std::int64_t{later.back().position} + 1;
    if (word.present == 1) {
      keep_followed_by(word.forms.front().term->matches_before(limit), later, word.gap, word.kept);
    } else {
      for (const Form& form : word.at_document()) {
        word.merged.clear();
        keep_followed_by(form.term->matches_before(limit), later, word.gap, word.merged);
        merge_into(word.kept, word.merged);
      }
    }
    word.spans = word.kept;
    if (word.spans.empty()) return false;
  }
  return true;
}

// The last word's matches, where one form is in the document, are that form's own. Those of
// another word's one form are counted on from where the last stretch ended, as the stretches come
// in order.
inline void WordPhrase::count(Word& word, std::int64_t limit) {
  const std::int64_t from = word.current().position;
  if (word.present == 1) {
    TermCursor& form = *word.forms.front().term;
    if (&word == &words_.back()) {
      form.count_from(word.at, limit);
    } else {
      const Spans spans = form.matches_before(limit);
      const std::size_t known = word.counted_place;
      const std::size_t place =
          known != 0 && known <= spans.size() && spans[known - 1].position < from
              ? (known < spans.size() && spans[known].position < from
                     ? place_after(spans, known, from)
                     : known)
              : spans.size() - from_position(spans, from).size();
      word.counted_place = form.count_from(place, limit);
    }
  } else {
    for (const Form& form : word.at_document()) {
      const Spans spans = form.term->matches_before(limit);
      form.term->count_from(spans.size() - from_position(spans, from).size(), limit);
    }
  }
  word.counted = std::max<std::int64_t>(limit, from + 1);
}

// Puts each later word at its earliest match after those counted that continues the first word's
// current one.
inline bool WordPhrase::follow_first_word() {
  for (std::size_t i = 1; i < words_.size(); ++i) {
    const std::int64_t end = words_[i - 1].current().end();
    if (!words_[i].move_to(std::max(end, words_[i].counted)) ||
        words_[i].current().position > end + words_[i - 1].gap) {
      return false;
    }
  }
  return true;
}

void WordPhrase::count() {
  Word& first = words_.front();
  for (first.at = 0; first.at < first.spans.size(); ++first.at) {
    if (first.current().position < first.counted || !follow_first_word()) continue;
    std::int64_t limit = words_.back().current().end();
    for (auto word = words_.rbegin(); word != words_.rend(); ++word) {
      count(*word, limit);
      limit = word->current().position;
    }
  }
}

}  // namespace orvex
