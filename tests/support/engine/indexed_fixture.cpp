/*
 * Builds collections in the scratch directory, indexes them in process, and reads the dictionary
 * and postings back as text or damages single bytes of the postings. The damaging methods share
 * one path: postings_numbers finds where each number of a word's list starts, a byte is changed in
 * a copy of the .ref file, and the copy is written back. They keep the file's length, so the
 * offsets in the dictionary still lead to the right lists. A collection must have been indexed
 * before its postings are read or damaged.
 */
#include "tests/support/engine/indexed_fixture.h"

#include "engine/index/index_files.h"
#include "engine/store/dictionary/postings.h"
#include "engine/store/dictionary/reader.h"

namespace test {

using namespace orvex;

// home_ and search_path_ are constructed before this body runs, so the restart happens with both
// in place.
IndexedTest::IndexedTest() { restart(); }

std::string IndexedTest::add_document(const std::string& collection, const std::string& name,
                                      std::string_view text) {
  const std::string path = scratch.write("data/" + collection + "/" + name, text);
  // The time is raised before use, so the first document gets 788961601 and each later one a
  // second more.
  EXPECT_EQ(zrufsatr(api, path, Attribute::modified, {.modified = ++file_time_}), 0);
  return path;
}

void IndexedTest::configure(const std::string& collection, const std::string& more) {
  scratch.make_directory("data/" + collection);
  // The extra lines are appended as they are, so they must bring their own line ends.
  scratch.write("orvex/" + collection + ".cfg", admin::new_configuration(collection) + more);
}

void IndexedTest::index(const std::string& collection, const std::string& filters) {
  // The log is read only when the expectation fails.
  EXPECT_EQ(try_index({.collection = collection, .filters = filters}).problem, "")
      << scratch.read("orvex/" + collection + ".log");
}

admin::IndexOutcome IndexedTest::try_index(admin::IndexRequest request) {
  const ScopedVariable name("CNAME", request.collection);
  // Whatever home the caller put into the request is replaced, so that the job stays within the
  // scratch directory.
  request.home = scratch.path();
  return admin::index_collection(api, request);
}

std::optional<std::map<std::string, std::string>> IndexedTest::postings(
    const std::string& collection) {
  const std::string base = scratch.path("orvex/" + collection);
  const auto dictionary =
      zrdcthrd(api, base + ".dct", DictionaryPart::tables | DictionaryPart::index);
  const auto file = RecordFile::open(api, base + ".ref", Open::read);
  if (!dictionary || !file) return std::nullopt;
  BulkStream stream(file, 0);
  PostingsReader reader(stream);
  std::map<std::string, std::string> terms;
  ZRDCTENT entry;
  for (NextEntry next{}; (next = dictionary->zrdctget(entry)) != NextEntry::end;) {
    if (next == NextEntry::failed) return std::nullopt;
    // The entry is made before the check for stop words, which is how a stop word comes to be
    // listed with an empty text.
    std::string& text = terms[std::to_string(entry.zone) + ' ' + entry.word];
    if (next == NextEntry::stop_word) continue;
    if (stream.seek_to(entry.offset) != 0) return std::nullopt;
    for (bool more = reader.begin_term(); more; more = reader.next()) {
      text += (text.empty() ? "" : " ") + std::to_string(reader.at().document) + ':' +
              std::to_string(reader.at().position);
    }
    // Damage can end the loop above early, so it is asked for here; otherwise a broken list would
    // pass for a short one.
    if (reader.damaged()) return std::nullopt;
  }
  return terms;
}

std::optional<Offset> IndexedTest::last_document_marker(const std::string& collection,
                                                        std::string_view word) {
  const auto starts = postings_numbers(collection, word);
  if (!starts) return std::nullopt;
  const std::string bytes = scratch.read("orvex/" + collection + ".ref");
  std::optional<Offset> marker;
  // Only the first byte of each number is compared, so an equal byte inside a longer number is not
  // taken for a marker. The last match wins.
  for (const Offset at : *starts) {
    if (static_cast<std::uint8_t>(bytes[at]) == postings::next_document) marker = at;
  }
  return marker;
}

const char* IndexedTest::describe(CountedDamage damage) {
  return damage == CountedDamage::documents_joined ? "documents joined" : "a position split";
}

bool IndexedTest::make(CountedDamage damage, const std::string& collection, std::string_view word) {
  return damage == CountedDamage::documents_joined ? join_last_documents(collection, word)
                                                   : split_a_position(collection, word);
}

std::string IndexedTest::twice_far_apart(std::string_view word) {
  constexpr std::size_t apart = 300;
  // The padding makes up for the word's length, so a word of 5 bytes gets 295 spaces and the
  // second copy starts at byte 300. The word must not be longer than 300 bytes, or the subtraction
  // wraps.
  return std::string(word) + std::string(apart - word.size(), ' ') + std::string(word);
}

bool IndexedTest::split_a_position(const std::string& collection, std::string_view word) {
  const auto starts = postings_numbers(collection, word);
  if (!starts) return false;
  std::string bytes = scratch.read("orvex/" + collection + ".ref");
  // The bounds leave out the first number and the end mark, so both neighbours that the test looks
  // at exist.
  for (std::size_t i = 1; i + 1 < starts->size(); ++i) {
    const auto at = static_cast<std::size_t>((*starts)[i]);
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
    // The number right after a marker is a step between documents, not between positions, and has
    // to be left alone.
    const bool after_a_position =
        static_cast<std::uint8_t>(bytes[(*starts)[i - 1]]) != postings::next_document;
    if (after_a_position && (*starts)[i + 1] == (*starts)[i] + 2 && first > ZRVARINT::two_bytes &&
        second >= 1 && second < ZRVARINT::two_bytes) {
      // Without the flag both bytes read as numbers of their own: two_bytes + 1 followed by 44
      // becomes the steps 1 and 44. The conditions above keep both at 1 or more, since
      // postings_numbers rejects smaller numbers.
      bytes[at] = static_cast<char>(first - ZRVARINT::two_bytes);
      scratch.write("orvex/" + collection + ".ref", bytes);
      return true;
    }
  }
  return false;
}

std::optional<std::vector<Offset>> IndexedTest::postings_numbers(const std::string& collection,
                                                                 std::string_view word) {
  const std::string base = scratch.path("orvex/" + collection);
  const auto dictionary =
      zrdcthrd(api, base + ".dct", DictionaryPart::tables | DictionaryPart::index);
  const auto file = RecordFile::open(api, base + ".ref", Open::read);
  if (!dictionary || !file) return std::nullopt;
  ZRDCTENT entry;
  NextEntry next{};
  // Stops at the first entry with this word, whatever its zone. A word that is not found, or is a
  // stop word, gives nothing.
  while ((next = dictionary->zrdctget(entry)) != NextEntry::end && entry.word != word) {
    if (next == NextEntry::failed) return std::nullopt;
  }
  if (next != NextEntry::term && next != NextEntry::absolute_term) return std::nullopt;
  BulkStream stream(file, entry.offset);
  std::vector<Offset> starts;
  for (;;) {
    // The start is noted before the number is read, so the last element is the start of the end
    // mark. The length of the last real number can thus be told from its successor.
    starts.push_back(stream.offset());
    const std::int32_t number = zrihlin(&stream);
    if (number == postings::read_as(postings::end_of_term)) return starts;
    if (number < 1 && number != postings::read_as(postings::next_document)) return std::nullopt;
  }
}

bool IndexedTest::join_last_documents(const std::string& collection, std::string_view word) {
  const auto marker = last_document_marker(collection, word);
  if (!marker) return false;
  std::string bytes = scratch.read("orvex/" + collection + ".ref");
  // As a plain 1 the marker reads as a step between positions, and the numbers behind it then
  // count for the document before.
  bytes[static_cast<std::size_t>(*marker)] = 1;
  scratch.write("orvex/" + collection + ".ref", bytes);
  return true;
}

bool IndexedTest::move_last_document_on(const std::string& collection, std::string_view word) {
  const auto marker = last_document_marker(collection, word);
  std::string bytes = scratch.read("orvex/" + collection + ".ref");
  // The byte after the marker starts the step to the document. Without a marker the 0 is not used,
  // because the test below returns first.
  const std::size_t step = marker ? static_cast<std::size_t>(*marker) + 1 : 0;
  // A step of one byte must stay one.
  if (!marker || static_cast<std::uint8_t>(bytes[step]) + 1 >= ZRVARINT::two_bytes) return false;
  ++bytes[step];
  scratch.write("orvex/" + collection + ".ref", bytes);
  return true;
}

}  // namespace test
