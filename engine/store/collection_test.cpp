#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "engine/store/document.h"
#include "tests/support/engine/collection_fixture.h"

namespace orvex {
namespace {

using test::document_record;
using test::fields_text;
using testing::ElementsAre;

class Collection : public test::CollectionTest {
 protected:
  // Flattens the head of a configuration into one string, so that a table can compare order,
  // duplicates and resolved paths at once. The location claims the directory "/d/", wherever the
  // file really is, so a relative name such as "d" must come out as "/d/d".
  std::string settings_of(std::string_view text) {
    ZRCFG head;
    if (zrfgrd(api, {scratch.write("x.cfg", text), "/d/"}, head) != 0) {
      return "error " + std::to_string(number_of(error()));
    }
    std::string result;
    for (const auto& [key, value] : head.settings) result += key + '=' + value + '|';
    return result;
  }
  // Placeholder index files are enough here because opening for a search only needs them to have
  // some content, not to be well formed. Records are named "1", "2" and so on, which lets a test
  // tell from the name which record it got.
  void make_searchable(const std::string& name, int records) {
    make_collection(name);
    scratch.write(name + ".dct", "dictionary");
    scratch.write(name + ".ref", "postings");
    const ZRBHANDLE collection = open(name);
    for (int i = 1; i <= records; ++i)
      write(*writer(collection), document_record(std::to_string(i)));
    close(collection);
  }
  // The look-ups below expect the local answer, which zrfgsh passes on only when node_path gives
  // nothing. A server list in the tester's environment would change the results.
  test::ScopedVariable no_servers{"ZRNPATH", std::nullopt};
};

TEST_F(Collection, ReadsTheConfigurationSyntax) {
  // Each line counts 1 + 250 + 2 bytes against the head's limit of 1536. Seven make 1771, while
  // six would come to 1518 and still fit beside the final NUL and the 8 bytes of PTH. The key may
  // repeat because it stands before a colon.
  std::string crowded;
  for (int i = 0; i < 7; ++i) crowded += "K:" + std::string(250, 'v') + "\n";
  // The second case covers most of the syntax: PTH moves to the end and gains a slash, a tab cuts
  // an unquoted value, and the blank after "two words" stays. The two long values both reach 256
  // characters, one as written and the other only once "/d/" is put before its 253.
  const std::pair<std::string, std::string> cases[] = {
      {"", "PTH=/d/|"},
      {"\r\n PTH : ../docs\nA = x/../y\tignored\nB:two words \nB:again\x1A",
       "A=/d/y|B=two words |B=again|PTH=/docs/|"},
      {"A=\"/quoted\tname\" rest", "A=/quoted\tname|PTH=/d/|"},
      {"DCT=d\nCOL1=one\nnot read", "DCT=/d/d|COL1=/d/one|PTH=/d/|"},
      {"# a comment\n", "error 12"},
      {"A=x\nA=y\n", "error 12"},
      {"PTH=x\nPTH:y\n", "error 12"},
      {"A=\nB=x\n", "error 12"},
      {"CAT=c.cat\nCI", "error 12"},
      {"A:" + std::string(256, 'v'), "error 13"},
      {"A=" + std::string(253, 'v'), "error 13"},
      {crowded, "error 13"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(settings_of(text), expected) << text;
}

TEST_F(Collection, FindsAConfigurationOrSaysWhereOneBelongs) {
  scratch.write("here.cfg", "");
  ZRCFGLOC location;
  EXPECT_EQ(zrfgsh(api, "here@.", location), 0);
  EXPECT_EQ(location.path, scratch.path("here.cfg"));
  EXPECT_EQ(location.directory, scratch.path() + "/");
  // The result says that there is no such file, yet the location is filled in with the place under
  // the engine's home where a new one would go.
  EXPECT_EQ(zrfgsh(api, "absent", location), configuration_not_found);
  EXPECT_EQ(location.path, scratch.path("orvex/absent.cfg"));
  // The name is eleven characters long. Being too long locally does not end the look-up at once,
  // but with no servers to ask the local error is what comes back.
  EXPECT_EQ(zrfgsh(api, "elevenchars", location), -1);
  EXPECT_EQ(error(), Error::too_long);
  EXPECT_EQ(zrfgsh(api, "here@node", location), -1);
  EXPECT_EQ(error(), Error::unsupported);
}

// The steps build on each other: files are added one at a time, and each attempt fails on the next
// thing that is still wrong.
TEST_F(Collection, OpeningChecksTheFilesThatTheAccessAsksFor) {
  make_collection("c", {}, "OPT:a\nDYX=c.dyx\n");
  const auto failure = [&](const char* name, const char* mode, const char* access) {
    return open(name, mode, access) == ZRBHANDLE::none ? error() : Error::none;
  };
  EXPECT_EQ(failure("c", "rld", ""), Error::bad_argument);
  EXPECT_EQ(failure("c", "r", "r"), Error::not_found);
  EXPECT_EQ(failure("c", "w", ""), Error::no_access) << "the tree is missing";
  scratch.write("c.dct", "");
  scratch.write("c.ref", "x");
  EXPECT_EQ(failure("c", "r", "r"), Error::index_damaged);
  // This configuration has no REF key, and it is refused even though the access asks for no index.
  scratch.write("bare.cfg", "CAT=c.cat\nCIX=c.cix\nDCT=c.dct\n");
  EXPECT_EQ(failure("bare", "r", ""), Error::unknown_name);

  scratch.write("c.dct", "x");
  EXPECT_EQ(item(open("c", "r", "r"), Item::searchable), 0);
  // A postings file of one byte opened but counted as not searchable; a second byte turns the item
  // from 0 to 2.
  scratch.write("c.ref", "xx");
  const ZRBHANDLE collection = open("c", "r", "r");
  EXPECT_EQ(item(collection, Item::searchable), 2);
  EXPECT_EQ(item(collection, Item::ZRBAOPT), 0x10);
  EXPECT_FALSE(writer(collection));
  // The cursor is not used again but has to stay alive, since it is what makes the close below
  // fail.
  const auto cursor = reader(collection);
  EXPECT_EQ(zrbhcl(api, collection), -1);
  EXPECT_EQ(error(), Error::in_use);
}

TEST_F(Collection, ItemsThatAreSetLast) {
  make_collection("c", {.slot_size = 1032, .slots_per_record = 64});
  ZRBHANDLE collection = open("c");
  ByteMap map{};
  map[0] = map['z'] = 1;
  EXPECT_EQ(zrbhsi(api, collection, Item::word_characters, map), 0);
  const std::pair<Item, int> settings[] = {{Item::ZRCCHKDAT, -2},     {Item::ZRBYNDSZ, 4096},
                                           {Item::capture_word_f, 9}, {Item::ZRCMAXFLDS, 4},
                                           {Item::shared_mode, 2},    {Item::job_unfinished, 1}};
  for (const auto& [which, value] : settings) EXPECT_EQ(zrbhsi(api, collection, which, value), 0);
  // ZRBYNDSZ already holds 4096 from the loop, and the reopened collection must still show that
  // value, so the refused call may not leave a trace.
  EXPECT_EQ(zrbhsi(api, collection, Item::ZRBYNDSZ, 1024), -1);
  EXPECT_EQ(zrbhsi(api, collection, Item::job_unfinished, 1), -1);
  EXPECT_EQ(error(), Error::update_unfinished);
  ASSERT_EQ(close(collection), 0);
  EXPECT_EQ(error(), Error::update_unfinished) << "a close leaves the error state alone";

  // Opening again proves that the values come from the stored catalog and not from the handle that
  // set them.
  collection = open("c", "r", "");
  for (const auto& [which, value] : settings) EXPECT_EQ(item(collection, which), value);
  EXPECT_EQ(scratch.read("c.cat")[34], '\x80');
  ByteMap stored{};
  EXPECT_EQ(zrbhgi(api, collection, Item::word_characters, stored), 0);
  EXPECT_EQ(stored, map);
  // Slots of 1032 bytes, 64 to a record, would make 66048 bytes, but the answer stays at 65535.
  EXPECT_EQ(item(collection, Item::most_record_data), 65535);
  EXPECT_EQ(item(collection, Item::catalog_bytes), 264);
}

// With STC and neither CAT nor CIX in the configuration, zrbfnset takes the single file as the
// catalog and leaves the index path empty. The header still answers for the highest record, while
// reading and writing records are refused with different errors.
TEST_F(Collection, TheSingleFileFormHasAHeaderButNoRecords) {
  ASSERT_EQ(create_catalog(api, scratch.path("s.stc"), scratch.path("unused"),
                           {.single_file = true, .single_file_records = 3}),
            0);
  scratch.write("s.cfg", "STC=s.stc\nDCT=d\nREF=r\n");
  const ZRBHANDLE collection = open("s");
  EXPECT_EQ(item(collection, Item::highest_record), 3);
  const auto cursor = writer(collection);
  EXPECT_THAT(scan(*cursor), testing::IsEmpty());
  EXPECT_EQ(error(), Error::not_available);
  EXPECT_EQ(write(*cursor, {}), -1);
  EXPECT_EQ(error(), Error::unsupported);
}

// A record's number in a set joins its number in the member with the member's place: 2 << 2 | 1 is
// 9, the second record of the first member, and 1 << 2 | 2 is 6, the first record of the second.
TEST_F(Collection, ASetRunsThroughItsMembers) {
  make_searchable("one", 2);
  make_searchable("two", 1);
  make_searchable("none", 0);
  scratch.write("set.cfg", "COL1=one.cfg\n\nCOL2:two\n");
  const ZRBHANDLE set = open("set", "r", "r");
  const auto cursor = reader(set);
  EXPECT_THAT(scan(*cursor), ElementsAre(5, 9, 6));
  EXPECT_EQ(error(), Error::end_of_data);
  EXPECT_THAT(scan(*cursor, Move::previous), ElementsAre(6, 9, 5));
  EXPECT_EQ(read(*cursor, 9).header->name, "2");
  std::string path;
  EXPECT_EQ(zrufulfn(api, read(*cursor, 6), set, path), 0);
  EXPECT_EQ(path, scratch.path("two/1"));
  EXPECT_EQ(item(set, Item::searchable), 2);
  // Record numbers belong to the single members, so a set has no highest one and answers with an
  // error.
  EXPECT_EQ(item(set, Item::highest_record), -1);
  EXPECT_EQ(error(), Error::not_for_sets);

  scratch.write("three.cfg", "COL1:none\nCOL2:two\nCOL3:none\n");
  // With three members the shift is three bits, giving 10 for record 1 of the second member. The
  // empty members on both sides must be passed over without ending the scan.
  EXPECT_THAT(scan(*reader(open("three", "r", "r"))), ElementsAre(1 << 3 | 2));
}

// COL1 is good in every case, so the fault comes after a member that may already be open. That is
// why the test also looks for handles left behind.
TEST_F(Collection, AFaultySetNamesTheMemberAndLeavesNothingOpen) {
  make_searchable("one", 1);
  scratch.write("inner.cfg", "COL1:one\n");
  const std::tuple<const char*, const char*, Error, std::string> cases[] = {
      {"COL2:absent", "re", Error::unknown_collection, "absent"},
      {"COL2:inner", "re", Error::not_for_sets, scratch.path("inner.cfg")},
      {"DCT=x", "re", Error::syntax, scratch.path("set.cfg")},
      {"", "w", Error::not_for_sets, scratch.path("set.cfg")},
  };
  for (const auto& [line, mode, expected, named] : cases) {
    // Made anew for each case because zrbhop overwrites the path with the name of the culprit: the
    // member as written when it cannot be found, otherwise the full path of the faulty
    // configuration.
    ZRCFGLOC location{scratch.write("set.cfg", std::string("COL1:one\n") + line), "/"};
    EXPECT_EQ(zrbhop(api, location, mode, "r"), ZRBHANDLE::none);
    EXPECT_EQ(error(), expected);
    EXPECT_EQ(location.path, named);
    EXPECT_FALSE(any_handle_open(api));
  }
}

TEST_F(Collection, MakesPathsRelative) {
  const std::tuple<std::string, const char*, const char*> cases[] = {
      {"/a/b/c", "/a/b/", "c"},  {"/a/b", "/a/b/", "."}, {"/p/x", "/p/q/", "../x"},
      {"/x/y", "/p/q/", "/x/y"}, {"/x", "/p/", "/x"},    {"/a/bc", "/a/b", "../bc"}};
  // The path is taken by value because zrufrel rewrites it in place. A path that shares nothing
  // but the root with the base stays absolute and gives false; "/a/bc" and "/a/b" share letters
  // but no directory name, hence "../bc".
  for (auto [path, base, expected] : cases) {
    EXPECT_EQ(zrufrel(api, path, base), *expected != '/');
    EXPECT_EQ(path, expected);
  }
}

TEST_F(Collection, RecordsFollowTheirDocuments) {
  make_collection("c");
  const ZRBHANDLE collection = open("c");
  const auto cursor = writer(collection);
  const std::string path = scratch.write("c/sub/doc", "text");
  zrufsatr(api, path, Attribute::modified, {.modified = 1000});
  ZRCREC record = document_record(scratch.path("c/sub"));
  // These two flags are requests to the writer and are not stored: the name is made relative to
  // the document directory, the time is taken from the file, and the header read back bears only
  // file_date.
  record.header->flags = HeaderFlag::from_current_directory | HeaderFlag::refresh_time;
  EXPECT_EQ(write(*cursor, record), -1);
  EXPECT_EQ(error(), Error::wrong_kind);
  record.header->name = path;
  ASSERT_EQ(zrchwr(api, *cursor, record), 0);
  EXPECT_EQ(read(*cursor, 1).header, (ZRCHDR{1000, 32, HeaderFlag::file_date, "sub/doc", "s"}));

  Stream document = zrbfop(api, collection, record);
  EXPECT_EQ(read_rest(document.get()), "text");
  document.reset();

  const auto checked = [&] {
    EXPECT_EQ(zrchrd(api, *cursor, record, Move::to_id | Move::check_file), 0);
    return record.status;
  };
  // The stored time is 1000. A file time that is off by one still counts as unchanged, and 1002 is
  // the first to be reported.
  zrufsatr(api, path, Attribute::modified, {.modified = 1001});
  EXPECT_EQ(checked(), StatusBits());
  zrufsatr(api, path, Attribute::modified, {.modified = 1002});
  EXPECT_EQ(checked(), RecordStatus::file_changed);
  zrrfdel(api, path);
  EXPECT_EQ(checked(), RecordStatus::file_missing);
}

TEST_F(Collection, AnOpenDocumentHoldsItsCollectionAndKnowsAMembersSize) {
  make_collection("c");
  const ZRBHANDLE collection = open("c");
  // The length is given because the text contains a NUL, which would otherwise end it. The size
  // asked for below is the member's 3, neither the file's 23 bytes nor the 6 that follow the NUL.
  scratch.write("c/box", std::string("..A700000000003n\0abcdef", 23));
  ZRCREC record = document_record("box", "s2");
  const Stream document = zrbfop(api, collection, record);
  ZRFATTR file;
  EXPECT_EQ(zrbfgi(api, collection, record, document.get(), Attribute::size, file), 0);
  EXPECT_EQ(file.size, 3);
  EXPECT_EQ(zrbhcl(api, collection), -1);
  EXPECT_EQ(error(), Error::in_use);
}

// Notes each step that it is asked for, and fails the one that it is told to.
struct RecordingTree : VocabularyTree {
  // The steps are noted before the failure is decided, so a failing call shows up in the list too.
  // Only a call whose whole word equals `failing` fails, not one that merely shares a bit with it.
  int follow_up(RecordId, const ZRCREC*, ZRCATH&, ZRBOOK& book, Flags<FollowUp> steps) override {
    asked.push_back(steps.word());
    return steps.word() == failing ? fail(book.api, Error::tree_node_damaged, {}) : 0;
  }
  void borrow_definitions(ZRBOOK&) override {}
  int close(ZRBOOK&) override { return 0; }

  std::vector<int> asked;
  int failing = 0;
};

TEST_F(Collection, WritesAreFollowedUpInTheVocabulary) {
  make_collection("c");
  scratch.write("c/doc", "");
  const Pinned<ZRBOOK> book(api, open("c"), {});
  // The access and the tree are put in place by hand, so writes reach the recorder without a tree
  // file. The book owns the tree and stays pinned, which keeps the reference below valid.
  book->access = BookAccess::maintain_tree;
  book->tree = std::make_unique<RecordingTree>();
  auto& tree = static_cast<RecordingTree&>(*book->tree);
  const auto cursor = writer(book->handle);
  // Empties the list as it returns it, so each check sees only the calls made since the one
  // before.
  const auto asked = [&] { return std::exchange(tree.asked, {}); };

  ZRCREC record = document_record("doc", "s", {{100, "x"}});
  EXPECT_EQ(zrchwr(api, *cursor, record), 0);
  EXPECT_EQ(read(*cursor, 1).status, RecordStatus::in_tree);
  Stream none;
  EXPECT_EQ(zrcsrwrt(api, *cursor, record, none, {}), 0);
  EXPECT_EQ(write(*cursor, {.id = 1, .fields = {{255, ""}}}), -1);
  // The numbers are whole words of combined steps, in the order asked: 12 is 8 and 4, and 13 has 1
  // as well.
  EXPECT_THAT(asked(), ElementsAre(13, 3, 12, 3, 8));

  tree.failing = 12;
  EXPECT_EQ(zrchwr(api, *cursor, record), -1);
  EXPECT_EQ(error(), Error::tree_node_damaged);
  // The write reports failure although the record is stored. Its status stays at queued instead of
  // moving on to in_tree, so the unfinished step remains visible.
  EXPECT_EQ(read(*cursor, 1).status, RecordStatus::queued);
  EXPECT_EQ(zrcrsi(api, *cursor, RecordStatus::removed), 0);
  EXPECT_THAT(asked(), ElementsAre(3, 12, 11));
  EXPECT_FALSE(read(*cursor, 1).header);
}

// Runs `meanwhile` once the record is stored and before its status is settled.
struct PausingTree : VocabularyTree {
  int follow_up(RecordId id, const ZRCREC*, ZRCATH&, ZRBOOK&, Flags<FollowUp> steps) override {
    // The callback is taken out before it runs, so it runs once and a later write through the same
    // tree does not pause again.
    if (steps.has(FollowUp::queue_words) && meanwhile) std::exchange(meanwhile, {})(id);
    return 0;
  }
  void borrow_definitions(ZRBOOK&) override {}
  int close(ZRBOOK&) override { return 0; }

  std::function<void(RecordId)> meanwhile;
};

TEST_F(Collection, NoOtherProcessComesBetweenARecordsWriteAndItsSettledStatus) {
  // Starts at 1 because the value travels as an exit status, and 0 is what `seen` holds if the
  // pause never happens.
  enum Outcome { refused = 1, done, failed_otherwise };
  // The reference outlives the pin, but only as long as the collection stays open, since its book
  // owns the tree.
  const auto pausing = [&](ZRBHANDLE collection) -> PausingTree& {
    const Pinned<ZRBOOK> book(api, collection, {});
    book->access = BookAccess::maintain_tree;
    book->tree = std::make_unique<PausingTree>();
    return static_cast<PausingTree&>(*book->tree);
  };
  const auto outcome = [&](bool succeeded) {
    return succeeded ? done : error() == Error::locked ? refused : failed_otherwise;
  };
  const auto mine = [](RecordId id) {
    ZRCREC record = document_record("doc", "s", {{100, "mine"}});
    record.id = id;
    return record;
  };

  // The other process, started in the pause.
  const auto dying_writer = [&](RecordId id) {
    const ZRBHANDLE other = open("c");
    // Getting as far as this callback means that the other writer was let in, so the process ends
    // there and reports done, leaving its record unsettled.
    pausing(other).meanwhile = [](RecordId) { ::_exit(done); };
    ZRCREC record = document_record("doc", "s", {{100, "other"}});
    record.id = id;
    return outcome(zrchwr(api, *writer(other), record) == 0);
  };
  const auto in_other_process = [](const std::function<int()>& step) {
    const pid_t process = ::fork();
    // _exit ends the child without running the test's destructors or flushing output buffers
    // copied from the parent, which would clean up or print twice.
    if (process == 0) ::_exit(step());
    int status = 0;
    ::waitpid(process, &status, 0);
    return WEXITSTATUS(status);
  };
  const auto locker = [&](RecordId id) {
    // The lock is tried and not waited for: the parent sits in waitpid while it holds the record,
    // so a waiting child would never return.
    RecordRef place{id};
    return outcome(zrcrgi(api, *writer(open("c")), place, Move::to_id | Move::try_lock) == 0);
  };
  const auto update_pass = [&](RecordId id) {
    const auto other = writer(open("c"));
    RecordRef place{id};
    return outcome(zrcrgi(api, *other, place, Move::to_id | Move::try_lock) == 0 &&
                   zrcrsi(api, *other, RecordStatus::indexed) == 0);
  };

  make_collection("c", {.flags = CatalogFlag::shared_mode});
  scratch.write("c/doc", "");
  const ZRBHANDLE collection = open("c");
  const auto cursor = writer(collection);
  ASSERT_EQ(write(*cursor, document_record("doc", "s", {{100, "old"}})), 1);
  // Put in place after the record "old" is written, so that the preparation goes through without
  // this tree.
  PausingTree& tree = pausing(collection);
  const auto rewrite = [&] {
    ZRCREC change{.id = 1, .fields = {{100, "mine"}}};
    Stream none;
    // Turned into a record number so that the cases share one test for success, an id above zero.
    return zrcsrwrt(api, *cursor, change, none, {}) == 0 ? 1 : -1;
  };
  const struct {
    const char* what;
    std::function<RecordId()> change;
    std::function<int(RecordId)> other;
  } cases[] = {
      {"a write, and a writer that dies", [&] { return write(*cursor, mine(1)); }, dying_writer},
      {"a rewrite, and an update pass", rewrite, update_pass},
      {"a new record, and an update pass", [&] { return write(*cursor, mine(0)); }, update_pass},
  };
  for (const auto& [what, change, other] : cases) {
    int seen = 0;
    tree.meanwhile = [&](RecordId id) { seen = in_other_process([&] { return other(id); }); };
    const RecordId id = change();
    ASSERT_GT(id, 0) << what << ": error " << number_of(error());
    EXPECT_EQ(seen, refused) << what;
    const ZRCREC stored = read(*cursor, id);
    // Had the update pass got in, the status could be indexed; had the other writer, the field
    // below would read "other".
    EXPECT_EQ(stored.status, RecordStatus::in_tree) << what;
    EXPECT_THAT(fields_text(stored), testing::EndsWith("100=mine")) << what;
    // Asks once more after the change is over, now expecting success, to show that the lock was
    // given back.
    EXPECT_EQ(in_other_process([&] { return locker(id); }), done) << what << ": still held";
  }
}

}  // namespace
}  // namespace orvex
