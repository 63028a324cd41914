// No index is ever lost: every change to a file is made to fail in turn.
#include <gmock/gmock.h>

#include <filesystem>

#include "engine/base/file_system.h"
#include "tests/support/engine/faulty_disk.h"
#include "tests/support/engine/indexed_fixture.h"

namespace admin {
namespace {

using namespace orvex;
using test::Fault;
using test::FaultyDisk;

// `first` starts without an index, `update` brings an existing one up to date, and `rebuild` makes
// it anew over the existing one.
enum class Job { first, update, rebuild };

/// For each file, its words with their positions.
using Contents = std::map<std::string, std::string>;
/// For each file, the time that its record holds.
using RecordTimes = std::map<std::string, std::uint32_t>;

class Faults : public test::IndexedTest,
               public testing::WithParamInterface<std::tuple<Job, Fault>> {
 protected:
  /// Each is about as much as a round takes.
  void write_document(const std::string& name, char version) {
    // Gives 70 words, 280 characters, of five different kinds. Version 'o' of "sub/d" begins "oad
    // obd ocd". The first letter tells the version and the last one the file, so a posting that
    // points to the wrong document or to an old text shows up in contents().
    std::string text;
    for (int n = 0; n < 70; ++n) text += std::string{version, char('a' + n % 5), name.back(), ' '};
    add_document("bugs", name, text);
  }

  // Installs a new disk for each run, with the fault set for the change numbered `step`; `disk`
  // then tells whether it struck.
  IndexOutcome run(Fault fault, int step, bool rebuild = false) {
    disk = &FaultyDisk::install(api, fault, step);
    // The small limits make a job of these few documents take several rounds, so that faults also
    // fall between one round and the next.
    return try_index({.collection = "bugs",
                      .filters = "s",
                      .rebuild = rebuild,
                      .word_data_limit = 2048,
                      .sort_buffer_size = 2048});
  }
  // No job makes that many changes, so the fault never comes.
  IndexOutcome run_plainly() { return run(Fault::full_disk, std::numeric_limits<int>::max()); }

  /// Nothing when the collection cannot be searched.
  std::optional<Contents> contents() {
    const auto terms = postings("bugs");
    const ZRBHANDLE collection = terms ? open("bugs", "r") : ZRBHANDLE::none;
    if (collection == ZRBHANDLE::none) return std::nullopt;
    Contents files;
    for (const auto& [term, text] : *terms) {
      // The text of a term is a row of pairs, record and position, with one character between
      // them, as in "3:12".
      std::istringstream in(text);
      ZRCREC record;
      char colon = 0;
      for (int position = 0; term.starts_with("32 ") && in >> record.id >> colon >> position;) {
        // A posting whose record cannot be read is filed under "no record". No document has that
        // name, so the comparison in the test fails for it.
        const bool known = zrchrd(api, *reader(collection), record, Move::to_id) == 0;
        files[known ? record.header->name : "no record"] += term + '@' + std::to_string(position);
      }
    }
    close(collection);
    return files;
  }

  /// The time that each document's record holds.
  RecordTimes record_times() {
    RecordTimes times;
    const ZRBHANDLE collection = open("bugs", "r");
    if (collection == ZRBHANDLE::none) return times;
    ZRCREC record;
    for (auto cursor = reader(collection); zrchrd(api, *cursor, record, Move::next) == 0;) {
      if (record.header) times[record.header->name] = record.header->modified;
    }
    close(collection);
    return times;
  }

  // The target goes first, since a copy does not overwrite, and files that a broken run added
  // would otherwise stay.
  void copy_directory(const std::string& from, const std::string& to) const {
    std::filesystem::remove_all(scratch.path(to));
    std::filesystem::copy(scratch.path(from), scratch.path(to));
  }

  FaultyDisk* disk = nullptr;
};

// Runs the job once undisturbed to learn the right result, then repeats it from the same start
// with the fault at change 0, 1, 2 and so on. After each fault a file may have its old words or
// its new ones but no mixture, and a plain run must bring the right result.
TEST_P(Faults, NeverGiveWrongPostingsAndTheNextRunMendsAll) {
  const auto [job, fault] = GetParam();
  for (const char* name : {"a", "b", "c", "sub/d", "sub/e"}) write_document(name, 'o');
  if (job != Job::first) {
    ASSERT_EQ(run_plainly().problem, "");
  }
  Contents before = contents().value_or(Contents{});
  const auto times_before = job == Job::first ? RecordTimes{} : record_times();
  // Changes a, c and sub/d, adds sub/f and new/g, and leaves b alone. With sub/e removed, six
  // documents remain.
  for (const char* name : {"a", "c", "sub/d", "sub/f", "new/g"}) write_document(name, 'n');
  std::filesystem::remove(scratch.path("data/bugs/sub/e"));
  // Keeps the index as it is before the job, for each step to begin from.
  copy_directory("orvex", "start");
  ASSERT_EQ(run_plainly().documents, 6);
  Contents after = contents().value();
  const auto times_after = record_times();

  int step = 0;
  for (;; ++step) {
    SCOPED_TRACE(step);
    copy_directory("start", "orvex");
    const IndexOutcome outcome = run(fault, step, job == Job::rebuild);
    // The job ended before it reached this step, so every change it makes has had its turn.
    if (!disk->struck()) break;
    // The index is read back without the faulty disk. struck() has to be asked before this, and
    // `disk` is not used again until run() sets it.
    api->state.drop<FileSystem>();
    const Contents left = contents().value_or(Contents{});
    // A job may outlive a break that comes too late, or a file that it cannot remove at its end.
    if (outcome.problem.empty()) {
      // A full disk must always be reported. After another fault a job may report success, but
      // then the whole new index must be there.
      ASSERT_NE(fault, Fault::full_disk);
      ASSERT_EQ(left, after);
    }
    for (const auto& [name, words] : left)
      ASSERT_THAT(words, testing::AnyOf(before[name], after.contains(name) ? after[name] : ""))
          << name;
    if (fault == Fault::full_disk) {
      // A record changes with its document's words, and the message counts the documents that
      // rounds before the failure made searchable.
      const RecordTimes times = record_times();
      int in_effect = 0;
      for (const auto& [name, words] : left) {
        const bool old_words = before.contains(name) && words == before[name];
        const bool new_words = after.contains(name) && words == after[name];
        // The file b has the same words before and after, so its words cannot tell which record
        // belongs to them.
        if (old_words != new_words) {
          ASSERT_EQ(times.at(name), (old_words ? times_before : times_after).at(name)) << name;
        }
        in_effect += new_words && !old_words;
      }
      const std::string told =
          in_effect == 1 ? " 1 document was indexed before that"
                         : ' ' + std::to_string(in_effect) + " documents were indexed before that";
      // With nothing in effect the message must not speak of earlier documents at all. A rebuild
      // is exempt from this check.
      if (job != Job::rebuild) {
        ASSERT_EQ(outcome.problem.find(in_effect > 0 ? told : " before that") != std::string::npos,
                  in_effect > 0)
            << outcome.problem;
      }
    }

    // The mending run is an ordinary one, without a rebuild, even after a rebuild that broke off.
    const IndexOutcome mended = run_plainly();
    ASSERT_EQ(mended.problem, "") << scratch.read("orvex/bugs.log");
    ASSERT_EQ(mended.documents, 6);
    ASSERT_EQ(contents(), after);
  }
  // Guards against a fault that never strikes, with which the loop would end at once and prove
  // nothing.
  EXPECT_GT(step, 50);
}

// Three jobs with three faults each make nine tests.
INSTANTIATE_TEST_SUITE_P(Indexing, Faults,
                         testing::Combine(testing::Values(Job::first, Job::update, Job::rebuild),
                                          testing::Values(Fault::full_disk, Fault::kill,
                                                          Fault::break_signal)));

}  // namespace
}  // namespace admin
