// Random queries, answered by the search program and by a naive scan of the texts.
#include <functional>
#include <random>
#include <set>

#include "engine/base/dates.h"
#include "engine/base/file_attributes.h"
#include "trawl/trawl_fixture.h"

namespace trawl {
namespace {

// Documents switch between these two zones. Their sum less the current one gives the other: 72 -
// 32 = 40 and 72 - 40 = 32.
constexpr int body_zone = 32;
constexpr int other_zone = 40;
constexpr std::int64_t day = 86400;
// Counted from 0 along the result line: collection, title, path, synopsis, file time.
constexpr std::size_t time_column = 4;

struct Word {
  std::string text;
  int zone;
  int position;  // Letters before it.

  // Positions leave out blanks and line ends, so a word that follows directly starts exactly here.
  int end() const { return position + static_cast<int>(text.size()); }
};

struct Document {
  std::vector<Word> words;
  std::int64_t time;  // No two share one, so it names the document.
};

// A query text beside a predicate that means the same. The program is given the text, the naive
// scan the predicate.
struct Question {
  std::string text;
  std::function<bool(const Document&)> holds;
};

// The zones travel with the term, so the predicates built around it need no zone test of their
// own.
struct Term {
  std::string stem;
  bool truncated;
  std::set<int> zones;

  std::string text() const { return stem + (truncated ? "`-w " : " "); }
  bool is(const Word& word) const {
    return zones.contains(word.zone) &&
           (truncated ? word.text.starts_with(stem) : word.text == stem);
  }
};

// Tries each word as the first term, then recurses on the remaining terms, whose start may lie
// from that word's end to span letters beyond it, both included. A word "ab" at 3 ends at 5, so
// with span 2 the next must start at 5, 6 or 7. An empty list counts as found, which ends the
// recursion.
bool phrase_from(const Document& document, std::span<const Term> terms, int least, int most,
                 int span) {
  return terms.empty() || std::ranges::any_of(document.words, [&](const Word& word) {
           return terms[0].is(word) && word.position >= least && word.position <= most &&
                  phrase_from(document, terms.subspan(1), word.end(), word.end() + span, span);
         });
}

// Takes each word that matches some term as the start of a window, then wants every term to start
// inside it, in whatever order. With a first word of 2 letters at 10 and a window of 4, starts
// from 10 to 16 count.
bool near(const Document& document, const std::vector<Term>& terms, int window) {
  return std::ranges::any_of(document.words, [&](const Word& first) {
    const auto in_window = [&](const Term& term) {
      return phrase_from(document, {&term, 1}, first.position, first.end() + window, 0);
    };
    return std::ranges::any_of(terms, [&](auto& term) { return term.is(first); }) &&
           std::ranges::all_of(terms, in_window);
  });
}

// The generator has a fixed seed, so a failure comes back on the next run with the same documents
// and queries.
class RandomQueries : public TrawlTest {
 protected:
  int below(int limit) { return static_cast<int>(random_() % limit); }

  // One to three letters, with "a" as likely as the other two together. So small a vocabulary
  // makes words repeat and makes short words the beginnings of others, which truncated terms need.
  std::string word() {
    std::string text;
    for (int length = 1 + below(3); length > 0; --length) text += "aabc"[below(4)];
    return text;
  }

  void write_document(int number) {
    // The running write number keeps times distinct even when two documents draw the same day. The
    // 400 writes of the test add at most 400 seconds, far less than the day between two draws.
    Document document{{}, 788961600 + day * below(400) + ++writes_};
    std::string text = "\n";
    for (int count = below(40), position = 0, zone = body_zone; count > 0; --count) {
      if (below(12) == 0) text += "`" + std::to_string(zone = body_zone + other_zone - zone) + "s";
      // The end of one word is the position of the next, also across a change of zone.
      position = document.words.emplace_back(Word{word(), zone, position}).end();
      text += document.words.back().text + (below(8) == 0 ? "\n" : " ");
    }
    const auto path = scratch.write("data/r/" + std::to_string(number), test::markup(text));
    // Result lines are matched to documents by this time, so the file must carry it before the
    // collection is indexed.
    orvex::zrufsatr(api, path, orvex::Attribute::modified, {.modified = document.time});
    documents_[number] = document;
  }

  // Depth 0 draws from the four cases that don't nest, which ends the recursion; above it, numbers
  // 6 to 8 fall to the default.
  Question question(int depth, const std::set<int>& zones) {
    switch (below(depth == 0 ? 4 : 9)) {
      case 0:
      case 1:
        return of_terms(1, zones, "",
                        [](auto& document, auto& terms) { return near(document, terms, 0); });
      case 2: {
        // Between 0 and 8, and 0 in nearly half the draws, so strict adjacency is tried often.
        const int slack = below(3) * below(5);
        const bool ordered = below(2) == 0;
        return of_terms(2 + below(2), zones, "`" + std::to_string(slack) + (ordered ? "p" : "y"),
                        [=](auto& document, auto& terms) {
                          return ordered ? phrase_from(document, terms, 0, INT32_MAX, slack)
                                         : near(document, terms, slack);
                        });
      }
      case 3:
        return of_date();
      case 4: {
        const bool both = below(2) == 0;
        // The inner question gets the zones that the text around it opens, in place of the outer
        // ones.
        Question inner =
            question(depth - 1, both ? std::set{body_zone, other_zone} : std::set{other_zone});
        return {(both ? "`32:255s `t " : "`40s `t ") + inner.text + "`} ", inner.holds};
      }
      case 5: {
        Question inner = question(depth - 1, zones);
        return {"`x `t " + inner.text + "`} ",
                [inner](auto& document) { return !inner.holds(document); }};
      }
      default:
        return of_parts(depth, zones);
    }
  }

  // Draws the terms once and uses them for both the text and the predicate, which keeps its own
  // copy. Now and then a term is "zzz", which word() cannot make, so that some terms match
  // nothing.
  template <typename Test>
  Question of_terms(int count, const std::set<int>& zones, const std::string& opening, Test test) {
    std::vector<Term> terms;
    std::string text = opening;
    while (count-- > 0)
      text +=
          terms.emplace_back(Term{below(30) == 0 ? "zzz" : word(), below(5) == 0, zones}).text();
    return {text + (opening.empty() ? "" : "`} "),
            [=](auto& document) { return test(document, terms); }};
  }

  Question of_date() {
    const auto date_of = [](std::int64_t time) {
      return orvex::zrudntos(time, orvex::Date::unix_time | orvex::Date::year_first);
    };
    // The year comes first, so comparing two dates as text puts them in order of time.
    const std::string date = date_of(788961600 + day * below(400));
    const char relation = "<>="[below(3)];
    return {std::string("`31s`") + relation + "z " + date + " `} ", [=](const Document& document) {
              const std::string own = date_of(document.time);
              // An equal date satisfies all three relations: "<" means on or before, ">" on or
              // after.
              return own == date || (relation == '<' && own < date) ||
                     (relation == '>' && own > date);
            }};
  }

  Question of_parts(int depth, const std::set<int>& zones) {
    const bool all = below(2) == 0;
    std::vector<Question> parts;
    std::string text = all ? "`t " : "`u ";
    for (int count = 1 + below(3); count > 0; --count)
      text += parts.emplace_back(question(depth - 1, zones)).text;
    return {text + "`} ", [=](const Document& document) {
              const auto holds = [&](const Question& part) { return part.holds(document); };
              return all ? std::ranges::all_of(parts, holds) : std::ranges::any_of(parts, holds);
            }};
  }

  // Times are compared as multisets, so a missing hit, a surplus one and one printed twice all
  // fail, while the order of hits is left open.
  void compare_answers() {
    index("r");
    int answered = 0;
    for (int round = 0; round < 300; ++round) {
      const Question asked = question(3, {body_zone});
      const std::string query = (round % 2 == 0 ? "`2:4$v `t " : "`t ") + asked.text;
      std::multiset<std::string> expected;
      for (const auto& [number, document] : documents_) {
        if (asked.holds(document)) expected.insert(std::to_string(document.time));
      }
      const auto found = trawl("r", test::markup(query)).column(time_column);
      ASSERT_EQ(std::multiset(found.begin(), found.end()), expected) << query;
      answered += !expected.empty();
    }
    // Two empty answers agree too easily, so more than half of the 300 queries must have something
    // to find.
    EXPECT_GT(answered, 150);
  }

  std::map<int, Document> documents_;

 private:
  std::mt19937 random_{11};
  int writes_ = 0;
};

TEST_F(RandomQueries, FindWhatANaiveScanFindsBeforeAndAfterAnUpdate) {
  for (int number = 0; number < 300; ++number) write_document(number);
  compare_answers();

  // Rewrites 75 of the old documents, 0 to 296, and adds 25 new ones, 300 to 396.
  for (int number = 0; number < 400; number += 4) write_document(number);
  // These 30 numbers are odd, so none of them was rewritten just before. The model must lose them
  // as well, or it would expect hits on deleted files.
  for (int number = 1; number < 300; number += 10) {
    orvex::zrrfdel(api, scratch.path("data/r/" + std::to_string(number)));
    documents_.erase(number);
  }
  compare_answers();
}

}  // namespace
}  // namespace trawl
