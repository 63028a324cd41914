#include "engine/search/evaluation/batches.h"

#include <algorithm>
#include <utility>

#include "engine/search/failure.h"

namespace orvex {

WordDocuments::WordDocuments(std::span<TermCursor* const> forms) {
  for (TermCursor* term : forms) forms_.push_back({term, {}});
}

// Each form that has handed on all it read reads on, and one that has no more is let go.
bool WordDocuments::start() {
  started_ = true;
  for (std::size_t place = forms_.size(); place-- > 0;) {
    if (!read_on(place)) return false;
  }
  std::ranges::sort(forms_, {}, &Form::next_number);
  return true;
}

[[gnu::noinline]] bool WordDocuments::read_on(std::size_t place) {
  Form& form = forms_[place];
  form.unmerged = form.term->take_documents();
  if (!form.unmerged.empty()) return true;
  if (zrsquit != Error::none) return false;
  forms_.erase(forms_.begin() + static_cast<std::ptrdiff_t>(place));
  return true;
}

// The first forms have moved on: each reads on if it must, and sinks to its place among the others.
[[gnu::always_inline]] inline bool WordDocuments::settle_first(std::size_t moved) {
  for (std::size_t place = moved; place-- > 0;) {
    if (forms_[place].unmerged.empty()) {
      const std::size_t forms = forms_.size();
      if (!read_on(place)) return false;
      if (forms_.size() < forms) continue;
    }
    for (std::size_t next = place + 1;
         next < forms_.size() && forms_[next].next_number() < forms_[next - 1].next_number();
         ++next) {
      std::swap(forms_[next], forms_[next - 1]);
    }
  }
  return true;
}

// Most runs are short, where the forms come in turns: they are counted one by one, and only a
// longer one is searched.
std::size_t WordDocuments::run_before(std::span<const position_blocks::Document> ahead,
                                      std::int32_t bound) {
  if (ahead.back().number < bound) return ahead.size();
  std::size_t run = 0;
  while (run < least_run && ahead[run].number < bound) ++run;
  if (run < least_run) return run;
  return static_cast<std::size_t>(
      std::ranges::lower_bound(ahead, bound, {}, &position_blocks::Document::number) -
      ahead.begin());
}

// One form mostly leads the others by many documents: those it has before any other form's next
// are handed on as they were read, with no copy. Where the forms come in turns, they are merged
// into a batch of their own. The forms are kept in the order of their next documents.
std::span<const position_blocks::Document> WordDocuments::take() {
  if (!started_ ? !start() : !settle_first(unsettled_)) return {};
  unsettled_ = 0;
  std::size_t count = 0;
  while (count < merged_.size() && !forms_.empty()) {
    Form& leader = forms_.front();
    const std::span<const position_blocks::Document> ahead = leader.unmerged;
    const std::int32_t bound = forms_.size() > 1 ? forms_[1].next_number() : no_document;
    const std::size_t run = run_before(ahead, bound);
    if (count == 0 && run != 0 && (run >= least_run || run == ahead.size())) {
      // The leader's reader holds what is handed on, so it reads on only at the next call.
      leader.unmerged = ahead.subspan(run);
      unsettled_ = 1;
      return ahead.first(run);
    }
    std::size_t moved = 1;
    if (forms_.size() == 2) {
      count = merge_two(count);
      moved = 2;
    } else if (run != 0) {
      const std::size_t copied = std::min(run, merged_.size() - count);
      std::ranges::copy(ahead.first(copied), merged_.begin() + static_cast<std::ptrdiff_t>(count));
      count += copied;
      leader.unmerged = ahead.subspan(copied);
    } else {
      moved = merge_at(bound, count++);
    }
    if (!settle_first(moved)) return {};
  }
  if (zrsquit != Error::none) return {};
  return std::span(merged_).first(count);
}

// Forms that are in the same document count as one term.
std::size_t WordDocuments::merge_two(std::size_t count) {
  const position_blocks::Document* first = forms_[0].unmerged.data();
  const position_blocks::Document* const first_end = first + forms_[0].unmerged.size();
  const position_blocks::Document* second = forms_[1].unmerged.data();
  const position_blocks::Document* const second_end = second + forms_[1].unmerged.size();
  while (first != first_end && second != second_end && count < merged_.size()) {
    if (first->number < second->number) {
      merged_[count++] = *first++;
    } else if (second->number < first->number) {
      merged_[count++] = *second++;
    } else {
      merged_[count++] = {first->number, first->count + second->count, nullptr};
      ++first;
      ++second;
    }
  }
  forms_[0].unmerged = {first, first_end};
  forms_[1].unmerged = {second, second_end};
  return count;
}

// The forms in that document are the first ones; how many.
std::size_t WordDocuments::merge_at(std::int32_t number, std::size_t count) {
  position_blocks::Document& document = merged_[count];
  document = {number, 0, nullptr};
  std::size_t place = 0;
  for (; place < forms_.size() && forms_[place].next_number() == number; ++place) {
    Form& form = forms_[place];
    document.count += form.unmerged.front().count;
    form.unmerged = form.unmerged.subspan(1);
  }
  return place;
}

CommonDocuments::CommonDocuments(std::vector<WordDocuments> words)
    : words_(std::move(words)), unread_(words_.size()), counts_(batch * words_.size()) {}

// Most documents of a common word lie close together: they are stepped over one by one.
bool CommonDocuments::reach(std::size_t word, std::int32_t target) {
  for (;;) {
    std::span<const position_blocks::Document>& unread = unread_[word];
    const auto* first = unread.data();
    const auto* const end = first + unread.size();
    while (first != end && first->number < target) ++first;
    if (first != end) {
      unread = {first, end};
      return true;
    }
    if (!refill(word)) return false;
  }
}

// The words take each other's documents as targets in turn, as an AND does. Two words, as most
// ANDs have, go side by side through their batches.
std::span<const position_blocks::Document> CommonDocuments::take() {
  if (words_.size() == 2) return take_of_two();
  std::size_t found = 0;
  while (!ended_ && found < batch) {
    std::int32_t target = next_target_;
    for (std::size_t agreed = 0, word = 0; agreed < words_.size();) {
      if (!reach(word, target)) {
        ended_ = true;
        break;
      }
      const std::int32_t first = unread_[word].front().number;
      agreed = first == target ? agreed + 1 : 1;
      target = first;
      if (++word == words_.size()) word = 0;
    }
    if (ended_) break;
    found_[found] = {target, 0, nullptr};
    for (std::size_t word = 0; word < words_.size(); ++word) {
      counts_[found * words_.size() + word] = unread_[word].front().count;
      unread_[word] = unread_[word].subspan(1);
    }
    ++found;
    next_target_ = target + 1;
  }
  return found_up_to(found);
}

std::span<const position_blocks::Document> CommonDocuments::take_of_two() {
  std::size_t found = 0;
  while (!ended_ && found < batch) {
    if ((unread_[0].empty() && !refill(0)) || (unread_[1].empty() && !refill(1))) break;
    const position_blocks::Document* first = unread_[0].data();
    const position_blocks::Document* const first_end = first + unread_[0].size();
    const position_blocks::Document* second = unread_[1].data();
    const position_blocks::Document* const second_end = second + unread_[1].size();
    while (first != first_end && second != second_end && found < batch) {
      if (first->number < second->number) {
        ++first;
      } else if (second->number < first->number) {
        ++second;
      } else {
        found_[found] = {first->number, 0, nullptr};
        counts_[2 * found] = first++->count;
        counts_[2 * found + 1] = second++->count;
        ++found;
      }
    }
    unread_[0] = {first, first_end};
    unread_[1] = {second, second_end};
  }
  return found_up_to(found);
}

bool CommonDocuments::refill(std::size_t word) {
  unread_[word] = words_[word].take();
  ended_ = unread_[word].empty();
  return !ended_;
}

std::span<const position_blocks::Document> CommonDocuments::found_up_to(std::size_t found) {
  if (zrsquit != Error::none) return {};
  return std::span(found_).first(found);
}

}  // namespace orvex
