// Record files, locks, paths, search lists, moves, commands and signals.
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/commands.h"
#include "engine/base/file_attributes.h"
#include "engine/base/file_moves.h"
#include "engine/base/file_system.h"
#include "engine/base/handles.h"
#include "engine/base/paths.h"
#include "engine/base/record_file.h"
#include "engine/base/search_lists.h"
#include "engine/base/signals.h"
#include "platform/process.h"
#include "tests/support/engine/engine_fixture.h"

namespace orvex {
namespace {

// Adds a lock attempt from a second process to the engine fixture, so that a test can hold a lock
// itself and see what others get.
class System : public test::EngineTest {
 protected:
  // What another process gets when it tries to lock a byte.
  Error lock_from_child(const std::string& path, Offset byte) {
    const pid_t child = ::fork();
    // The child works on its own copy of the fixture, so assigning `api` here leaves the parent's
    // alone. It leaves by `_exit`, which keeps it from running the rest of the test or the
    // teardown a second time.
    if (child == 0) {
      // The child inherits the parent's context, and a start beside a live one answers `busy`, so
      // the global is cleared first.
      zrgapih = nullptr;
      zrapiini(0, 0, {}, &api);
      const int slot = zrrfopen(api, path, Open::read | Open::write);
      // The lock call takes no offset; the position set here chooses the byte.
      zrrfio(api, slot, byte, {});
      ::_exit(zrrflock(api, slot, {}) == 0 ? 0 : number_of(error()));
    }
    // An exit status carries only eight bits, so this works for error numbers up to 255, with 0
    // for `Error::none`.
    return static_cast<Error>(WEXITSTATUS(*platform::wait_for_child(child)));
  }
};

TEST_F(System, ALockedByteStopsOtherProcessesUnlessLockingIsOff) {
  const auto path = scratch.write("shared", "0123456789");
  const auto file = RecordFile::open(api, path, Open::read | Open::write);
  ASSERT_TRUE(file.lock(4));
  EXPECT_EQ(lock_from_child(path, 4), Error::locked);
  EXPECT_EQ(lock_from_child(path, 5), Error::none);
  {
    // The child inherits the environment, so the variable turns locking off there while the parent
    // still holds byte 4. It is gone again before the unlock below, so the last check depends on
    // the unlock alone.
    const test::ScopedVariable no_locks("ZRNLOCK", "");
    EXPECT_EQ(lock_from_child(path, 4), Error::none);
  }
  ASSERT_TRUE(file.unlock(4));
  EXPECT_EQ(lock_from_child(path, 4), Error::none);
}

TEST_F(System, RecordFilesReportWhatWentWrong) {
  const auto path = scratch.write("file", "x");
  EXPECT_EQ(zrrfopen(api, path, Open::write | Open::exclusive), -1);
  EXPECT_EQ(error(), Error::exists);

  // Keeping each file in the vector keeps it open, so the loop ends when no slot is left. The same
  // open files then make `zrrfterm` refuse.
  std::vector<RecordFile> files;
  while (auto file = RecordFile::open(api, path, Open::write)) files.push_back(std::move(file));
  EXPECT_EQ(files.size(), 61U);
  EXPECT_EQ(error(), Error::busy);
  // A byte written at the largest offset would end beyond it.
  EXPECT_FALSE(files[0].write(largest_offset, bytes_of("x")));
  EXPECT_EQ(error(), Error::file_too_big);
  EXPECT_EQ(zrrfterm(api), -1);
  EXPECT_EQ(error(), Error::files_still_open);
}

TEST_F(System, HandlesAreReusedAndUsesAreCounted) {
  // Enters a record below `parent` and gives a plain pointer to it, or null when it is refused.
  // The pointer is taken before the move, since `record` is empty afterwards.
  const auto add = [this](ZRBHANDLE parent) {
    auto record = std::make_unique<HandleRecord>();
    HandleRecord* entered = record.get();
    return zrppallp(api, std::move(record), parent) == 0 ? entered : nullptr;
  };
  std::vector<HandleRecord*> records{add(ZRBHANDLE::none)};
  // The first record is the parent of all the others, which are added until the table is full; the
  // 199 include it.
  const ZRBHANDLE set = records[0]->handle;
  while (HandleRecord* record = add(set)) records.push_back(record);
  EXPECT_EQ(records.size(), 199U);
  ASSERT_EQ(zrppfrep(api, records[1]), 0);
  EXPECT_FALSE(Pinned(api, ZRBHANDLE{2}, Site{}));
  // The walk starts from the set itself and must step over handle 2, just freed, to 3.
  ZRBHANDLE member = set;
  EXPECT_EQ(zrppnxth(api, set, member), 0);
  EXPECT_EQ(member, ZRBHANDLE{3});
  // Storing the new record also replaces the dangling pointer in `records[1]`, which the last loop
  // would otherwise free again.
  EXPECT_EQ((records[1] = add(set))->handle, ZRBHANDLE{2});

  // With no use counted there is none to give back. The loop then counts up until the set refuses,
  // at 255.
  EXPECT_EQ(zrbhudec(api, set), -1);
  int uses = 0;
  while (zrbhuinc(api, set) == 0) ++uses;
  EXPECT_EQ(uses, 255);
  for (HandleRecord* record : records) zrppfrep(api, record);
}

TEST(Paths, AreNormalisedAndCompared) {
  // A ".." cancels the name before it, vanishes at the root and stays at the front of a relative
  // path. What comes out empty becomes ".", and names that only contain dots, such as "..." or
  // "b..", are left alone.
  for (auto [path, normal] : {std::pair<std::string, std::string>{"/a/./b/../c/", "/a/c"},
                              {"../../x", "../../x"},
                              {"a/..", "."},
                              {"/../a//b", "/a/b"},
                              // Paths that are normal already, and some that look it.
                              {"/", "/"},
                              {"", "."},
                              {"//", "/"},
                              {"/x", "/x"},
                              {"..a/b../.c/c./...", "..a/b../.c/c./..."},
                              {"a/", "a"},
                              {"./a", "a"},
                              {"a/.", "a"},
                              {"a//b", "a/b"},
                              {"/a/..", "/"},
                              {"..", ".."},
                              {"/..", "/"}}) {
    // The path is changed in place, so the original is kept for the message.
    const std::string given = path;
    zrnpath(path);
    EXPECT_EQ(path, normal) << given;
  }
  // Paths are compared by whole names: "/xy" begins with "/x" but is not below it, and a slash at
  // the end makes no difference.
  EXPECT_EQ(zruflcmp("/x/y", "/x"), PathRelation::first_below);
  EXPECT_EQ(zruflcmp("/", "/x"), PathRelation::second_below);
  EXPECT_EQ(zruflcmp("/x/", "/x"), PathRelation::same);
  EXPECT_EQ(zruflcmp("/xy", "/x"), PathRelation::unrelated);
}

TEST_F(System, TheFirstFindAlongTheListDecides) {
  const test::ScopedVariable list("ORVPATH", scratch.path("a") + ":" + scratch.path("b"));
  // The context is started anew so that it sees the changed search list.
  restart();
  EXPECT_EQ(zrufullp(SearchKind::directories_then_path),
            *zrugwd() + ":" + scratch.path("orvex") + ":" + scratch.path("a") + ":" +
                scratch.path("b") + ":" + test::built("orvex"));
  std::string path;
  const auto wanted = scratch.write("b/name", "");
  EXPECT_EQ(zrusfsch(api, "name", SearchKind::directories, path), 0);
  EXPECT_EQ(path, wanted);
  // The directory comes first along the list and ends the search with an error, though the file in
  // "b" would still do.
  scratch.make_directory("a/name");
  EXPECT_EQ(zrusfsch(api, "name", SearchKind::directories, path), -1);
  EXPECT_EQ(error(), Error::no_access);
}

TEST_F(System, TheSpillFileLivesAsLongAsTheContext) {
  std::vector<std::intptr_t> parameters(api_parameter_count, -1);
  parameters[options_parameter] = 1;
  restart(parameters);
  EXPECT_EQ(scratch.list("tmp").size(), 1U);
  ZRAPIH* second = nullptr;
  // A failed start returns the error's number itself, not -1.
  EXPECT_EQ(zrapiini(0, 0, {}, &second), number_of(Error::busy));
  stop();
  EXPECT_TRUE(scratch.list("tmp").empty());
}

// Each directory is a device of its own, and closing a file can fail.
struct SeparateDevices : FileSystem {
  // Across directories this fails as a rename between two file systems does, so a move has to copy
  // instead.
  int rename(const std::string& from, const std::string& to) override {
    if (directory_of(from) == directory_of(to)) return FileSystem::rename(from, to);
    errno = EXDEV;
    return -1;
  }
  // The descriptor is really closed even when failure is reported, so the test leaks none.
  int close(int fd) override { return FileSystem::close(fd) == 0 && !close_fails ? 0 : -1; }
  bool close_fails = false;
};

TEST_F(System, AFailedMoveLosesNeitherFile) {
  // The context owns the installed object; the reference is kept only to switch the failure on and
  // off.
  auto& devices = static_cast<SeparateDevices&>(
      api->state.install<FileSystem>(std::make_unique<SeparateDevices>()));
  const auto source = scratch.write("here/new", "new");
  const auto target = scratch.write("there/file", "old");
  // A failed close means the copy may be incomplete, so the source must stay and the old target
  // must not be replaced.
  devices.close_fails = true;
  EXPECT_EQ(zrufmv(api, source, target), MoveResult::target_problem);
  EXPECT_EQ(scratch.read("here/new") + scratch.read("there/file"), "newold");

  devices.close_fails = false;
  EXPECT_EQ(zrufmv(api, source, target), MoveResult::done);
  EXPECT_EQ(scratch.read("there/file"), "new");
  // One file in both directories together: the source is gone and no temporary copy is left.
  EXPECT_EQ(scratch.list("there").size() + scratch.list("here").size(), 1U);
}

TEST_F(System, ACopyMakesDirectoriesAndRespectsANewerTarget) {
  const auto source = scratch.write("source", "text");
  // The directory is missing at first, and its name has a space and a quote, which would break a
  // command line put together as text.
  const auto target = scratch.path("-p odd/'name/copy");
  // A source dated 1000 is far older than the copy about to be made, so the last copy must be
  // refused.
  ASSERT_EQ(zrufsatr(api, source, Attribute::modified, {.modified = 1000}), 0);
  EXPECT_EQ(zrufcp(api, source, target), MoveResult::target_problem);
  EXPECT_EQ(zrufcp(api, source, target, Copy::make_directories), MoveResult::done);
  EXPECT_EQ(scratch.read("-p odd/'name/copy"), "text");
  EXPECT_EQ(zrufcp(api, source, target, Copy::only_if_not_older), MoveResult::source_problem);
  EXPECT_EQ(error(), Error::contents_differ);
}

TEST_F(System, AFileSystemIsNamedAsTheMountTableNamesIt) {
  for (const std::string& path : {scratch.path(), std::string("/proc"), std::string("/dev/shm")}) {
    const auto listed = platform::run_command(
        {.arguments = {"findmnt", "--noheadings", "--output", "SOURCE", "--target", path}},
        std::nullopt, platform::Output::captured);
    ASSERT_EQ(listed.exit_code(), 0) << path;
    // A bound directory is shown after its source, as in "/dev/vda[/work]".
    std::string source = listed.output.substr(0, listed.output.find_first_of("[\n"));
    // Keeps what follows the last slash: "/dev/vda" becomes "vda". A source without one, such as
    // "proc", stays whole, because `npos + 1` wraps to 0.
    source = source.substr(source.rfind('/') + 1, longest_device_name);

    ZRFATTR file;
    ASSERT_EQ(zrufgatr(api, path, -1, Attribute::device, file), 0) << path;
    ZRFSINFO device;
    ASSERT_EQ(zrudgatr(api, file.device, DeviceItem::name | DeviceItem::free_bytes, device), 0);
    EXPECT_EQ(device.name, source) << path;
  }
}

TEST_F(System, CommandsRunDirectlyOrThroughAShell) {
  scratch.write_script("tool", "echo \"$2\" > \"$1\"");
  // The quotes hold "two words" together as the script's second argument, even without a shell.
  EXPECT_EQ(zrutst(api, "tool", scratch.path("out") + " 'two words'", {}), 0);
  EXPECT_EQ(scratch.read("out"), "two words\n");
  // The result has the form of a wait status, with the exit code in the second byte: 3 gives 768.
  EXPECT_EQ(zrutst(api, "exit", "3", Run::c_shell), 3 << 8);
  EXPECT_EQ(zrutst(api, "no-such-tool", "", {}), -1);
  EXPECT_EQ(error(), Error::not_found);
}

TEST_F(System, AlarmsRunSideBySideAndKeepTheirSlots) {
  const int soon = zrusalrm(api, 1);
  const int late = zrusalrm(api, 600000);
  // An alarm's state is 1 while it runs, 0 once it has expired, and -1 when its slot holds none.
  EXPECT_TRUE(test::eventually([&] { return zrutalrm(api, soon) == 0; }));
  EXPECT_EQ(zrutalrm(api, late), 1);
  zrucalrm(api, late);
  // Only the cancelled alarm's slot is free, so the new alarm takes over `late`.
  EXPECT_EQ(zrusalrm(api, 0), late) << "an expired alarm still holds its slot";
  EXPECT_EQ(zrucalrm(api, soon) + zrucalrm(api, late), 0);
  EXPECT_EQ(zrutalrm(api, soon), -1);
}

TEST_F(System, BreaksAreCountedUnlessIgnoredBefore) {
  // SIGINT is ignored before the trap is set, so the trap must leave it so; of the two signals
  // raised, only SIGTERM is counted.
  const auto usual = std::signal(SIGINT, SIG_IGN);
  BreakDispositions saved;
  ASSERT_EQ(zrustrap(api, saved), 0);
  ::raise(SIGINT);
  ::raise(SIGTERM);
  EXPECT_EQ(zrubrflg, 1);
  // The order matters: this puts back the ignored SIGINT, and only then can the usual handler
  // return.
  zrusrest(api, saved);
  std::signal(SIGINT, usual);
}

}  // namespace
}  // namespace orvex
