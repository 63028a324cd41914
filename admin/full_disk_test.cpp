// A disk that fills up in the middle of an index job, at many sizes of free room. Whatever the job
// gets done stays sound, and its message says what took effect.
#include <gmock/gmock.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/scratch.h"

namespace {

using Names = std::set<std::string>;
using testing::HasSubstr;
using testing::Not;

constexpr std::int64_t kibibyte = 1024;
constexpr std::int64_t page = 4 * kibibyte;
constexpr std::int64_t ample_room = 64 << 20;
/// The free room of each try, from a page to enough for the whole job.
constexpr int free_pages[] = {1,   2,   3,   4,   5,   7,   9,    11,   14,   18,
                              22,  28,  36,  46,  58,  74,  94,   119,  151,  192,
                              244, 310, 394, 500, 635, 806, 1024, 1301, 1652, 2098};
constexpr int old_documents = 300;
constexpr int added_documents = 300;
constexpr int first_job_documents = 400;
constexpr int filler_words = 200;
constexpr int words_on_a_line = 10;
constexpr std::int64_t old_time = 1577880000;
constexpr std::int64_t new_time = old_time + 86400;
constexpr std::string_view changed_synopsis = "NEW synopsis";

/// One line of trawl's output.
struct Hit {
  std::string name;
  std::string synopsis;
  std::int64_t time = 0;
};

class FullDisk : public testing::Test {
 protected:
  void SetUp() override {
    // A mount namespace of its own, so that the file system of the collection is this test's.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "this process may not mount a file system of its own";
    }
    home.write("text/fullmapfile",
               "Support:Field Notes:c:document id:110:^Id:\n"
               "Support:Field Notes:c:synopsis:128:^Synopsis: (.*)$0\n"
               "Support:Field Notes:c:date:31:\n");
    home.write("names", "c\n");
  }

  void TearDown() override { unmount(); }

  /// An empty collection directory and an empty file system for the engine's files.
  void start_afresh() {
    unmount();
    std::filesystem::remove_all(home.path("data/c"));
    mounted = home.make_directory("orvex");
    ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", 0, size_option(ample_room).c_str()), 0);
  }

  void unmount() {
    if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
    mounted.clear();
  }

  static std::string size_option(std::int64_t bytes) { return "size=" + std::to_string(bytes); }

  /// Leaves so many bytes free beside what the engine's files take now.
  void leave_room(std::int64_t bytes) const {
    struct statvfs file_system {};
    ASSERT_EQ(::statvfs(mounted.c_str(), &file_system), 0);
    const auto used = static_cast<std::int64_t>(file_system.f_blocks - file_system.f_bfree) *
                      static_cast<std::int64_t>(file_system.f_frsize);
    ASSERT_EQ(
        ::mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT, size_option(used + bytes).c_str()),
        0);
  }

  void write_document(int number, std::string_view synopsis, std::string_view word,
                      std::int64_t time) const {
    const std::string path =
        home.write("data/c/d" + std::to_string(number),
                   "Id: " + std::to_string(number) + "\nSynopsis: " + std::string(synopsis) +
                       "\nallmark " + std::string(word) + "\n" + filler(number));
    std::filesystem::last_write_time(
        path,
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(time))));
  }
  void write_old_document(int number, std::int64_t time = old_time) const {
    write_document(number, "old synopsis " + std::to_string(number), word_of(number), time);
  }
  static std::string word_of(int number) { return "word" + std::to_string(number); }
  /// Enough words of letters alone that a job holds several rounds where room is short.
  static std::string filler(int number) {
    std::string text;
    for (int n = 0; n < filler_words; ++n) {
      text += "fill";
      for (const char digit : std::to_string(number * n % filler_words))
        text += char('a' + digit - '0');
      text += n % words_on_a_line == 0 ? '\n' : ' ';
    }
    return text;
  }

  /// The exit status of `averin-admin index c`, and what it said on standard error.
  std::pair<int, std::string> index() const {
    const auto said = platform::open_file(home.path("said"), O_WRONLY | O_CREAT | O_TRUNC);
    const auto result =
        platform::run_command({.arguments = {test::built("bin/averin-admin"), "index", "c"},
                               .output = platform::null_device,
                               .error = said.get(),
                               .environment = environment()},
                              std::nullopt, platform::Output::as_commanded);
    return {result.exit_code().value_or(-1), home.read("said")};
  }

  std::vector<Hit> search(const std::string& word) const {
    const auto run =
        platform::run_command({.arguments = {test::built("bin/trawl"), home.path("names"),
                                             home.write("query", word), "10000"},
                               .error = platform::null_device,
                               .directory = mounted,
                               .environment = environment()},
                              std::nullopt, platform::Output::captured);
    std::vector<Hit> hits;
    // A collection that has no index yet, or is not indexed, is not searched.
    if (run.exit_code() == 1 && (run.output.empty() || run.output == "c \n")) return hits;
    EXPECT_EQ(run.exit_code(), 0) << word << ": " << run.output;
    for (const auto line : platform::split(run.output, '\n')) {
      const auto fields = platform::split(line, '\a');
      if (fields.size() < 5) continue;
      hits.push_back(
          {std::string(fields[2]), std::string(fields[3]), std::stoll(std::string(fields[4]))});
    }
    return hits;
  }

  Names found(const std::string& word) const {
    Names names;
    for (const Hit& hit : search(word)) names.insert(hit.name);
    return names;
  }

  std::vector<std::string> environment() const {
    return {"AVERINHOME=" + home.path(), "ORVEX=" + mounted, "ORVPATH=" + test::built("orvex")};
  }

  /// Every hit's line is that of the words that found it: d1 in its old or its new form, and
  /// every other document as it was written, those above `old_count` at the new time. Gives how
  /// many documents the job has indexed: d1 in its new form, and those above `indexed_above`.
  int expect_lines_of_the_words(int old_count, int indexed_above) const {
    const Names by_old_word = found(word_of(1));
    const Names by_new_word = found("newword");
    EXPECT_FALSE(by_old_word.contains("d1") && by_new_word.contains("d1"));
    int indexed = 0;
    for (const Hit& hit : search("allmark")) {
      const int number = std::stoi(hit.name.substr(1));
      if (hit.name == "d1" && by_new_word.contains("d1")) {
        EXPECT_EQ(hit.synopsis, changed_synopsis);
        EXPECT_EQ(hit.time, new_time);
        ++indexed;
        continue;
      }
      EXPECT_EQ(hit.synopsis, "old synopsis " + std::to_string(number)) << hit.name;
      EXPECT_EQ(hit.time, number > old_count ? new_time : old_time) << hit.name;
      indexed += number > indexed_above;
    }
    return indexed;
  }

  /// A failure names the full disk, and what took effect before it.
  static void expect_told(const std::pair<int, std::string>& job, int indexed) {
    const auto& [status, all_said] = job;
    if (status == 0) return;
    EXPECT_EQ(status, 1);
    // A job that is short of room may first say that it indexes in small rounds.
    const std::string said = all_said.substr(all_said.rfind('\n', all_said.size() - 2) + 1);
    EXPECT_THAT(said, testing::StartsWith("averin-admin: Cannot "));
    EXPECT_THAT(said, HasSubstr(": the disk is full."));
    const std::string effect =
        indexed == 1 ? " 1 document was indexed before that, and the next job indexes the rest."
                     : ' ' + std::to_string(indexed) +
                           " documents were indexed before that, and the next job indexes the "
                           "rest.";
    if (indexed > 0) {
      EXPECT_THAT(said, HasSubstr(effect));
    } else {
      EXPECT_THAT(said, Not(HasSubstr("before that")));
    }
  }

  /// After a plain job with room, each document is found once, as it is now.
  void expect_mended(const Names& documents) const {
    leave_room(ample_room);
    EXPECT_EQ(index().first, 0);
    std::vector<std::string> names;
    for (const Hit& hit : search("allmark")) names.push_back(hit.name);
    EXPECT_THAT(names, testing::UnorderedElementsAreArray(documents));
  }

  test::ScratchDirectory home;
  std::string mounted;
};

TEST_F(FullDisk, AFirstJobLeavesEveryHitSoundAndSaysWhatItIndexed) {
  Names documents;
  for (const int pages : free_pages) {
    SCOPED_TRACE(std::to_string(pages) + " pages free");
    start_afresh();
    for (int number = 1; number <= first_job_documents; ++number) {
      write_old_document(number);
      documents.insert("d" + std::to_string(number));
    }
    leave_room(pages * page);
    const auto job = index();
    leave_room(ample_room);
    const int indexed = expect_lines_of_the_words(first_job_documents, 0);
    expect_told(job, indexed);
    expect_mended(documents);
    if (HasFailure()) return;
  }
}

TEST_F(FullDisk, AnUpdateLeavesEveryHitSoundAndSaysWhatItIndexed) {
  Names documents;
  for (const int pages : free_pages) {
    SCOPED_TRACE(std::to_string(pages) + " pages free");
    start_afresh();
    for (int number = 1; number <= old_documents; ++number) write_old_document(number);
    ASSERT_EQ(index().first, 0);
    write_document(1, changed_synopsis, "newword", new_time);
    std::filesystem::remove(home.path("data/c/d2"));
    for (int number = old_documents + 1; number <= old_documents + added_documents; ++number)
      write_old_document(number, new_time);
    documents.clear();
    for (const auto& entry : std::filesystem::directory_iterator(home.path("data/c")))
      documents.insert(entry.path().filename());

    leave_room(pages * page);
    const auto job = index();
    leave_room(ample_room);
    const int indexed = expect_lines_of_the_words(old_documents, old_documents);
    expect_told(job, indexed);
    expect_mended(documents);
    if (HasFailure()) return;
  }
}

}  // namespace
