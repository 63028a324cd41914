// Collections that are indexed as `averin-admin index` does it, with the scratch directory as
// AVERINHOME.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "admin/indexing/indexing.h"
#include "tests/support/engine/collection_fixture.h"

namespace test {

/// The engine finds the collections by name, and `open` opens them.
class IndexedTest : public CollectionTest {
 protected:
  IndexedTest();

  /// Writes data/COLLECTION/NAME, with a time that differs from every earlier one, so that the next
  /// job notices. Documents are numbered from 2 up in the order of their names; 1 is the root.
  std::string add_document(const std::string& collection, const std::string& name,
                           std::string_view text);

  /// Writes the configuration that indexing would write, with more lines, such as "STP=stop\n".
  /// File names count from orvex/.
  void configure(const std::string& collection, const std::string& more);

  /// Indexes a collection, and expects that to succeed.
  void index(const std::string& collection, const std::string& filters = "s");
  admin::IndexOutcome try_index(admin::IndexRequest request);

  /// All that a collection's dictionary and postings hold, as "zone WORD" -> "document:position
  /// ..."; a stop word has no postings. Nothing when they cannot be read.
  std::optional<std::map<std::string, std::string>> postings(const std::string& collection);
  /// Changes the marker before the last document in the postings of `word`, as the dictionary
  /// holds it, into a position of the document before: the list then holds one document less
  /// than its term counts, and reads as sound otherwise. False when there is no such marker.
  bool join_last_documents(const std::string& collection, std::string_view word);
  /// Raises by one the step to the last document in the postings of `word`: its number then
  /// becomes one that it does not have, and the list reads as sound otherwise.
  bool move_last_document_on(const std::string& collection, std::string_view word);
  /// Makes the first step of two bytes between positions of `word` whose second byte stands alone
  /// two steps of one: the list then holds one position more than its term counts, and reads as
  /// sound otherwise. False when there is no such step.
  bool split_a_position(const std::string& collection, std::string_view word);

  /// The damages of a postings list that only its term's counts tell.
  enum class CountedDamage { documents_joined, position_split };
  static constexpr CountedDamage counted_damages[] = {CountedDamage::documents_joined,
                                                      CountedDamage::position_split};
  static const char* describe(CountedDamage damage);
  bool make(CountedDamage damage, const std::string& collection, std::string_view word);
  /// A text in which the second `word` lies 300 bytes after the first: a step of two bytes, the
  /// second below 0x80, which `split_a_position` can take apart.
  static std::string twice_far_apart(std::string_view word);

 private:
  std::optional<orvex::Offset> last_document_marker(const std::string& collection,
                                                    std::string_view word);
  /// Where each number of the postings of `word` begins, and where its last one ends.
  std::optional<std::vector<orvex::Offset>> postings_numbers(const std::string& collection,
                                                             std::string_view word);

  ScopedVariable home_{"AVERINHOME", scratch.path()};
  ScopedVariable search_path_{"ORVPATH", scratch.make_directory("orvex") + ":" + scratch.path()};
  /// Noon on 1 January 1995, for a start.
  std::int64_t file_time_ = 788961600;
};

}  // namespace test
