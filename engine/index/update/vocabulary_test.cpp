// Catalog writes keep the vocabulary B-tree in step, and a job merges it into the dictionary.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/index/job.h"
#include "engine/store/btree/tree.h"
#include "tests/support/engine/faulty_disk.h"
#include "tests/support/engine/indexed_fixture.h"

namespace orvex {
namespace {

/// As `IndexedTest::postings`.
using Terms = std::map<std::string, std::string>;

class Vocabulary : public test::IndexedTest {
 protected:
  Vocabulary() {
    scratch.write("stop", "the");
    configure("notes", "DYX=notes.dyx\nSTP=../stop\n");
    const ZRCATINFO shape{
        .flags = CatalogFlag::shared_mode | CatalogFlag::tree_keys | CatalogFlag::long_records,
        .tree_node_size = 1024};
    create_catalog(api, scratch.path("orvex/notes.cat"), scratch.path("orvex/notes.cix"), shape);
    run_job(JobOption::rebuild);
  }
  ~Vocabulary() override { cursor.reset(); }

  /// Ends with the collection open for writing.
  void run_job(JobOptions options = {}) {
    EXPECT_EQ(try_job(options), JobCode::completed) << scratch.read("orvex/notes.log");
    collection = open("notes", "w", "w");
    cursor = writer(collection);
  }

  JobCode try_job(JobOptions options = {}) {
    close_collection();
    ZRBIJOB* job = nullptr;
    ZRBISTAT status;
    zrbistrt(api, "notes", "test", 0, 0, options, 0, job);
    while (zrbiresm(api, job, 0, false, status) == 0) continue;
    return status.code;
  }

  void close_collection() {
    cursor.reset();
    if (collection != ZRBHANDLE::none) close(std::exchange(collection, ZRBHANDLE::none));
  }

  std::unique_ptr<ZRYHANDLE> open_tree() { return zryiobop(api, scratch.path("orvex/notes.dyx")); }

  /// The words that are in a zone of the tree, and have not been removed.
  Terms tree_terms(Zone zone = 40) {
    Terms terms;
    const auto tree = open_tree();
    ZRDCTENT entry;
    for (tree->zrybtfnd(entry, "", 0); !entry.word.empty(); tree->zrybtget(entry)) {
      std::vector<Occurrence> occurrences;
      EXPECT_TRUE(tree->read_occurrences(occurrences));
      for (const Occurrence at : occurrences) {
        if (entry.zone == zone && at.position >= 0)
          append(terms[std::to_string(zone) + ' ' + entry.word], at);
      }
    }
    return terms;
  }

  static void append(std::string& text, Occurrence at) {
    text +=
        (text.empty() ? "" : " ") + std::to_string(at.document) + ':' + std::to_string(at.position);
  }

  /// Writes, rewrites and deletes records whose field 40 has words of three letters.
  void churn(int count) {
    for (; count > 0; --count) {
      const RecordId id = texts.empty() || random() % 2
                              ? 0
                              : std::next(texts.begin(), random() % texts.size())->first;
      if (id != 0 && random() % 3 == 0) {
        ASSERT_EQ(write(*cursor, {.id = id, .status = RecordStatus::removed}), id);
        texts.erase(id);
        continue;
      }
      std::string text;
      for (int n = 1 + random() % 12; n > 0; --n)
        text += {char('A' + random() % 6), char('A' + random() % 6), 'X', ' '};
      texts[write(*cursor, {.id = id, .fields = {{40, text}}})] = text;
    }
  }

  Terms modelled() const {
    Terms terms;
    for (const auto& [id, text] : texts) {
      for (int n = 0; n * 4 < std::ssize(text); ++n)
        append(terms["40 " + text.substr(n * 4, 3)], {id, n * 3});
    }
    return terms;
  }

  std::string any_text() {
    std::string text;
    for (int n = 1 + random() % 12; n > 0; --n)
      text += {char('A' + random() % 6), char('A' + random() % 6), 'X', ' '};
    return text;
  }

  /// One write of a record: an id of 0 makes a new record, and no text removes the record.
  struct Change {
    RecordId id = 0;
    std::optional<std::string> text;
  };

  /// Writes, rewrites and removes records until it is killed. Before each change the journal gets
  /// "id text" ("id" alone for a removal), and after it "=id".
  [[noreturn]] void write_until_killed(const std::string& journal) {
    const int file = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const auto note = [&](const std::string& line) {
      if (::write(file, line.data(), line.size()) != std::ssize(line)) ::_exit(2);
    };
    for (;;) {
      const int kind = random() % 6;
      const RecordId id = kind < 2 || texts.size() < 5
                              ? 0
                              : std::next(texts.begin(), random() % texts.size())->first;
      ZRCREC record{.id = id};
      Stream unused;
      int result = 0;
      if (id != 0 && kind == 5) {
        note(std::to_string(id) + '\n');
        record.status = RecordStatus::removed;
        result = zrchwr(api, *cursor, record);
        texts.erase(id);
      } else {
        const std::string text = any_text();
        note(std::to_string(id) + ' ' + text + '\n');
        record.fields = {{40, text}};
        result = id != 0 && kind == 4 ? zrcsrwrt(api, *cursor, record, unused, {})
                                      : zrchwr(api, *cursor, record);
        texts[record.id] = text;
      }
      if (result != 0) ::_exit(3);
      note('=' + std::to_string(record.id) + '\n');
    }
  }

  /// Reads a journal of `write_until_killed` into the model. Gives the change that it began last
  /// and did not finish.
  std::optional<Change> replay(const std::string& journal) {
    std::ifstream lines(journal);
    std::optional<Change> begun;
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with('=')) {
        const auto blank = line.find(' ');
        begun = {std::stoi(line.substr(0, blank))};
        if (blank != line.npos) begun->text = line.substr(blank + 1);
      } else if (begun->text) {
        texts[std::stoi(line.substr(1))] = *begun->text;
        begun.reset();
      } else {
        texts.erase(begun->id);
        begun.reset();
      }
    }
    return begun;
  }

  /// A change that was cut short counts as made when the catalog shows it.
  void settle(const Change& change, const std::map<RecordId, std::string>& found) {
    if (!change.text) {
      if (!found.contains(change.id)) texts.erase(change.id);
      return;
    }
    for (const auto& [id, text] : found) {
      const bool is_it = change.id == 0 ? !texts.contains(id) : id == change.id;
      if (is_it && text == *change.text) texts[id] = text;
    }
  }

  /// The field 40 of every record, as the catalog has it.
  std::map<RecordId, std::string> catalogued() {
    std::map<RecordId, std::string> found;
    for (const RecordId id : scan(*cursor)) {
      const ZRCREC record = read(*cursor, id);
      const auto text = std::ranges::find(record.fields, FieldId{40}, &ZRCFLD::id);
      found[id] = text == record.fields.end() ? "" : text->value;
    }
    return found;
  }

  ZRBHANDLE collection = ZRBHANDLE::none;
  CatalogCursor cursor;
  std::map<RecordId, std::string> texts;
  std::mt19937 random{2};
};

TEST_F(Vocabulary, OneWordInManyRecordsSpansLeaves) {
  std::string expected;
  for (RecordId id = 1; id <= 200; ++id) {
    ASSERT_EQ(write(*cursor, {.fields = {{40, "the boot"}}}), id);
    append(expected, {id, 3});
  }
  EXPECT_EQ(open_tree()->header().height, 2);
  EXPECT_EQ(tree_terms(), (Terms{{"40 BOOT", expected}}));
}

TEST_F(Vocabulary, TheTreeAndThenTheDictionaryEqualAModel) {
  churn(1200);
  EXPECT_GE(open_tree()->header().height, 3);
  EXPECT_EQ(tree_terms(), modelled());
  for (int merge = 0; merge < 3; ++merge) {
    run_job();
    Terms merged = postings("notes").value();
    EXPECT_EQ(merged.count("32 THE"), 1u);
    EXPECT_EQ(std::ranges::count(merged["31 N"], ':'), std::ssize(texts));
    std::erase_if(merged, [](const auto& term) { return !term.first.starts_with("40 "); });
    EXPECT_EQ(merged, modelled());
    EXPECT_EQ(tree_terms(), Terms{});
    EXPECT_EQ(open_tree()->header().page_size, 1024);
    EXPECT_EQ(read(*cursor, texts.begin()->first).status, RecordStatus::indexed);
    churn(merge * 300);
  }
}

TEST_F(Vocabulary, AMergeThatFailsAtAnyStepIsMadeGoodByTheNext) {
  churn(20);
  run_job();
  churn(20);
  close_collection();
  std::filesystem::copy(scratch.path("orvex"), scratch.path("start"));
  for (const test::Fault fault : {test::Fault::full_disk, test::Fault::kill}) {
    for (int step = 0;; ++step) {
      std::filesystem::remove_all(scratch.path("orvex"));
      std::filesystem::copy(scratch.path("start"), scratch.path("orvex"));
      const auto& disk = test::FaultyDisk::install(api, fault, step);
      const JobCode end = try_job();
      if (!disk.struck()) break;
      EXPECT_NE(end, JobCode::completed) << step;

      test::FaultyDisk::install(api, fault, std::numeric_limits<int>::max());
      ASSERT_EQ(try_job(JobOption::after_unfinished_job), JobCode::completed)
          << scratch.read("orvex/notes.log");
      Terms merged = postings("notes").value();
      std::erase_if(merged, [](const auto& term) { return !term.first.starts_with("40 "); });
      ASSERT_EQ(merged, modelled()) << step;
    }
  }
}

TEST_F(Vocabulary, AWriterKilledAtAnyMomentLeavesEachRecordItsOldOrItsNewWords) {
  churn(40);
  run_job();
  for (int kill = 0; kill < 30; ++kill) {
    const std::string journal = scratch.path("journal-" + std::to_string(kill));
    const int writes_before_kill = 1 + random() % 30;
    const auto pause = std::chrono::microseconds(random() % 3000);
    const pid_t writer = ::fork();
    if (writer == 0) write_until_killed(journal);
    int status = 0;
    const auto has_ended = [&] { return ::waitpid(writer, &status, WNOHANG) == writer; };
    bool ended = false;
    for (int waited = 0; waited < 20000 && !(ended = has_ended()); ++waited) {
      std::ifstream lines(journal);
      if (std::count(std::istreambuf_iterator<char>(lines), {}, '\n') >= 2 * writes_before_kill)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
      std::this_thread::sleep_for(pause);
      ::kill(writer, SIGKILL);
      ::waitpid(writer, &status, 0);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

    const auto cut_short = replay(journal);
    run_job();
    const auto found = catalogued();
    if (cut_short) settle(*cut_short, found);
    ASSERT_EQ(found, texts) << kill;
    Terms merged = postings("notes").value();
    std::erase_if(merged, [](const auto& term) { return !term.first.starts_with("40 "); });
    ASSERT_EQ(merged, modelled()) << kill << scratch.read("orvex/notes.log");
  }
}

TEST_F(Vocabulary, TwoProcessesShareTheTree) {
  constexpr int each = 250;
  const pid_t other = ::fork();
  bool written = true;
  for (int n = 0; n < each && written; ++n) {
    written = write(*cursor, {.fields = {{40, other == 0 ? "boot child" : "boot parent"}}}) > 0;
  }
  if (other == 0) ::_exit(written);
  int status = 0;
  ::waitpid(other, &status, 0);
  ASSERT_TRUE(written && WEXITSTATUS(status));
  Terms terms = tree_terms();
  EXPECT_EQ(std::ranges::count(terms["40 BOOT"], ':'), 2 * each);
  EXPECT_EQ(std::ranges::count(terms["40 CHILD"], ':'), each);
  EXPECT_EQ(std::ranges::count(terms["40 PARENT"], ':'), each);
}

TEST_F(Vocabulary, ALargeDocumentIsOneBatch) {
  std::string text = "boot ";
  for (int n = 0; n < 12000; ++n) text += std::to_string(n) + ' ';
  add_document("notes", "a", text + "boot");
  ASSERT_EQ(write(*cursor, test::document_record("a")), 1);
  EXPECT_EQ(std::ranges::count(tree_terms(32)["32 BOOT"], ':'), 2);
  run_job();
  EXPECT_EQ(std::ranges::count(postings("notes").value()["32 BOOT"], ':'), 2);
}

TEST_F(Vocabulary, ADeletionOutlastsTheEmptyingOfTheTree) {
  for (const char* name : {"a", "b"}) {
    add_document("notes", name, "boot");
    write(*cursor, test::document_record(name));
  }
  run_job();
  ASSERT_EQ(write(*cursor, {.id = 1, .status = RecordStatus::removed}), 1);
  run_job();
  EXPECT_EQ(postings("notes").value()["32 BOOT"], "2:1024");
  EXPECT_THAT(scan(*cursor), testing::ElementsAre(2));
}

TEST_F(Vocabulary, AWriteThatCannotBeFollowedUpIsLeftToAJob) {
  ZRISB other(api, {}, [](SortedBatch) { return 0; });
  other.zrisbi();
  EXPECT_EQ(write(*cursor, {.fields = {{40, "boot"}}}), -1);
  EXPECT_EQ(error(), Error::busy);
  EXPECT_EQ(other.add_removal(1), 0);
  EXPECT_EQ(other.zrisbi(), -1);
  other.zrisbe();
  EXPECT_EQ(read(*cursor, 1).status, RecordStatus::queued);
  run_job(JobOption::rebuild_tree);
  EXPECT_EQ(postings("notes").value()["40 BOOT"], "1:0");
}

TEST_F(Vocabulary, AFollowUpCanWaitForTheCloseOfAStream) {
  const ZRBHANDLE without_tree = open("notes", "w", "p");
  ZRCREC record{.id = write(*writer(without_tree), {.fields = {{40, "boot"}}})};
  close(without_tree);
  const auto follow_up_later = [&] {
    Stream fields;
    EXPECT_EQ(zrcsread(api, *cursor, fields, record, Move::to_id, every_field), 0);
    zrcswapi(*cursor, record.id,
             FollowUp::begin_batch | FollowUp::queue_words | FollowUp::end_batch);
    EXPECT_EQ(tree_terms(), Terms{});
    return zrfclose(std::move(fields));
  };
  ZRISB other(api, {}, [](SortedBatch) { return 0; });
  other.zrisbi();
  EXPECT_EQ(follow_up_later(), -1);
  EXPECT_EQ(read(*cursor, record.id).status, RecordStatus::queued);
  other.zrisbe();
  EXPECT_EQ(follow_up_later(), 0);
  EXPECT_EQ(tree_terms(), (Terms{{"40 BOOT", "1:0"}}));
}

}  // namespace
}  // namespace orvex
