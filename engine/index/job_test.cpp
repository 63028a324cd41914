/*
 * Runs whole index jobs on a scratch collection and checks the step codes, the result, the log and
 * the words that can be found afterwards. The fixture starts a job, resumes it until it returns
 * something other than 0 and keeps the code after each step. A typical test indexes a first state,
 * changes documents or files, runs a job with options and reads the postings back. Trouble is
 * caused by damaged bytes, replaced file system calls or a process limit. The last two tests talk
 * to a scripted peer, once as the client and once as the server.
 */
#include "engine/index/job.h"

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <filesystem>

#include "engine/base/dates.h"
#include "engine/base/file_system.h"
#include "engine/index/index_files.h"
#include "engine/store/dictionary/reader.h"
#include "engine/store/remote/transports.h"
#include "tests/support/engine/indexed_fixture.h"
#include "tests/support/engine/scripted_peer.h"

namespace orvex {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using enum JobOption;

// The tests depend on record numbers. In a collection set up by index, the first document is
// record 2; in a catalog that a test makes itself, the first record added is 1.
class Jobs : public test::IndexedTest {
 protected:
  /// Runs a job to its end, noting the code after each step; the last result.
  int run(JobOptions options = {}, const std::function<bool(JobCode)>& interrupts = {}) {
    ZRBIJOB* job = nullptr;
    EXPECT_EQ(zrbistrt(api, "bugs", "test", 0, 0, options, 0, job), 0);
    codes.clear();
    ZRBISTAT status;
    int result = 0;
    while (result == 0) {
      // The status still holds the code of the step before, which names the step to come, so
      // `interrupts` can stop the job just ahead of a chosen step. On the first call it sees a
      // fresh status.
      result = zrbiresm(api, job, 0, interrupts && interrupts(status.code), status);
      codes.push_back(static_cast<int>(status.code));
    }
    return result;
  }

  /// The documents in which a word occurs.
  std::string documents(const std::string& term) {
    // A posting starts with its record number and a colon, so "1:19940905 2:0" becomes "1 2". A
    // record with two postings is listed twice, and a term that is not in the index gives an empty
    // text.
    std::istringstream in(postings("bugs").value()[term]);
    std::string list;
    for (std::string each; in >> each;)
      list += (list.empty() ? "" : " ") + each.substr(0, each.find(':'));
    return list;
  }

  RecordId add_record(ZRCREC record) {
    const ZRBHANDLE collection = open("bugs");
    // The writer is a temporary that is gone at the end of this statement, before the collection
    // is closed.
    const RecordId id = write(*writer(collection), std::move(record));
    close(collection);
    return id;
  }

  void make_catalog(const ZRCATINFO& shape) {
    configure("bugs", "");
    // A failed ASSERT leaves only this method; the test that called it goes on.
    ASSERT_EQ(
        create_catalog(api, scratch.path("orvex/bugs.cat"), scratch.path("orvex/bugs.cix"), shape),
        0);
  }

  std::string log() const { return scratch.read("orvex/bugs.log"); }

  std::vector<int> codes;
};

TEST_F(Jobs, ArgumentsAreChecked) {
  add_document("bugs", "a", "boot");
  index("bugs");
  ZRBIJOB* job = nullptr;
  ZRBIJOB* second = nullptr;
  ZRBISTAT status;
  EXPECT_EQ(zrbistrt(api, "", "test", 0, 0, {}, 0, job), -302);
  // The longest program name allowed is 32 characters: 33 are refused here, and 32 are accepted
  // below.
  EXPECT_EQ(zrbistrt(api, "bugs", std::string(33, 'p'), 0, 0, {}, 0, job), -303);
  EXPECT_EQ(error(), Error::too_long);
  EXPECT_EQ(zrbistrt(api, "other", "test", 0, 0, {}, 0, job), -1);
  EXPECT_EQ(error(), Error::unknown_collection);
  ASSERT_EQ(zrbistrt(api, "bugs", std::string(32, 'p'), 0, 0, {}, 0, job), 0);
  // The first job has been started but not finished, so the collection is taken. The second handle
  // stays null, which the next resume refuses as a bad argument.
  EXPECT_EQ(zrbistrt(api, "bugs", "test", 0, 0, {}, 0, second), -1);
  EXPECT_EQ(error(), Error::busy);
  EXPECT_EQ(zrbiresm(api, second, 0, false, status), -302);
  while (zrbiresm(api, job, 0, false, status) == 0) continue;
  EXPECT_EQ(status.code, JobCode::completed);

  // This line makes the collection a set. The start still succeeds, as run expects, and the
  // refusal comes from the first step.
  scratch.write("orvex/bugs.cfg", "COL1=other.cfg\n");
  EXPECT_EQ(run(), -2);
  EXPECT_THAT(codes, ElementsAre(14));
  EXPECT_EQ(error(), Error::not_for_sets);
}

TEST_F(Jobs, StepsFollowTheOptions) {
  add_document("bugs", "a", "boot");
  index("bugs");
  // With nothing changed, the check pass is followed directly by the end of the job, without a
  // word or update step.
  EXPECT_EQ(run(), 1);
  EXPECT_THAT(codes, ElementsAre(16, 23, 9));
  add_document("bugs", "b", "boot");
  run(stop_after_words);
  EXPECT_THAT(codes, ElementsAre(16, 18, 23, 9));
  // The words of b have been collected, but without the update step they are not searchable yet.
  EXPECT_EQ(documents("32 BOOT"), "2");
  // With both passes skipped, step_after_check leads straight to the update step, code 19, which
  // brings in what the job before had left.
  run(skip_check | skip_words);
  EXPECT_THAT(codes, ElementsAre(19, 23, 9));
  EXPECT_EQ(documents("32 BOOT"), "2 3");

  testing::internal::CaptureStdout();
  // A fresh log holds the lines of this job alone, so the search for unwanted text below is not
  // misled by earlier ones.
  run(rebuild | echo | verbose | detail | fresh_log);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("test: indexing b (3)\n"));
  EXPECT_THAT(codes, ElementsAre(16, 18, 19, 23, 9));
  EXPECT_THAT(log(), HasSubstr("test: filter list s\n"));
  EXPECT_THAT(log(), testing::Not(testing::ContainsRegex("NULL|Unable to access|averin-admin")));
  EXPECT_TRUE(scratch.has("orvex/bugs.srt"));
}

TEST_F(Jobs, AVerboseJobCountsTheBytesOfTheDocumentsItReads) {
  std::string long_text;
  while (long_text.size() < 40000) long_text += "boot disk error\n";
  add_document("bugs", "a", "first\n");
  index("bugs");
  add_document("bugs", "b", "boot\n");
  add_document("bugs", "c", long_text);
  run(verbose);
  // The long text is 2500 lines of 16 bytes, so 40005 bytes are expected. The unchanged document a
  // is not read again and adds nothing.
  EXPECT_THAT(log(), HasSubstr(std::to_string(5 + long_text.size()) + " bytes of documents read"));
}

// The syncs then wait for the catalog and the new pair together, not for each in turn.
TEST_F(Jobs, TheCatalogIsOnItsWayToTheDiskBeforeTheFirstSync) {
  // Notes the calls in their order and passes them on to the real file system, so the job itself
  // runs as usual.
  struct Recording : FileSystem {
    int fsync(int fd) override {
      steps.push_back("sync");
      return FileSystem::fsync(fd);
    }
    int start_writeback(int fd, off_t offset, off_t length) override {
      // An offset and length of 0 stand for the whole file; partial requests are left out of the
      // record.
      if (offset == 0 && length == 0) steps.push_back("whole file");
      return FileSystem::start_writeback(fd, offset, length);
    }
    std::vector<std::string> steps;
  };
  add_document("bugs", "a", "boot\n");
  index("bugs");
  add_document("bugs", "b", "boot disk\n");
  // Installed after the first indexing, so that only the calls of the job under test are noted.
  auto& recording =
      static_cast<Recording&>(api->state.install<FileSystem>(std::make_unique<Recording>()));
  run();
  const auto first_sync = std::ranges::find(recording.steps, "sync");
  ASSERT_NE(first_sync, recording.steps.end());
  EXPECT_EQ(std::count(recording.steps.begin(), first_sync, "whole file"), 2)
      << "the data file and the index";
  EXPECT_EQ(documents("32 DISK"), "3");
}

TEST_F(Jobs, AFailureLeavesTheMarkAndAnInterruptionDoesNot) {
  add_document("bugs", "a", "boot disk error");
  index("bugs");
  add_document("bugs", "b", "boot");
  // An interrupted job also returns 1, so only the codes show that it was stopped ahead of the
  // update.
  EXPECT_EQ(run({}, [](JobCode next) { return next == JobCode::update_step; }), 1);
  EXPECT_THAT(codes, ElementsAre(16, 18, 19, 21, 11));

  const std::string sound = scratch.read("orvex/bugs.ref");
  // Two bytes are cut off the postings so that the update fails midway. That this job starts at
  // all, without after_unfinished_job, shows that the interruption before it left no mark.
  scratch.write("orvex/bugs.ref", sound.substr(0, sound.size() - 2));
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(error(), Error::index_damaged);
  EXPECT_FALSE(scratch.has("orvex/bugs.rup"));
  scratch.write("orvex/bugs.ref", sound);
  // The postings are whole again, but the mark of the failed job still blocks a plain run.
  EXPECT_EQ(run(), -2);
  EXPECT_EQ(error(), Error::update_unfinished);
  EXPECT_EQ(run(after_unfinished_job), 1);
  EXPECT_EQ(documents("32 BOOT"), "2 3");
}

TEST_F(Jobs, AJobStoppedWhileItReplacedThePairIsFollowedByARebuildThatSaysSo) {
  add_document("bugs", "a", "boot disk");
  add_document("bugs", "b", "boot");
  index("bugs");
  // Replaces the text of b, so that an index built from the documents can be told from the old
  // one.
  add_document("bugs", "b", "disk");
  // A job killed between marking the old dictionary and renaming the new one leaves this.
  std::string dictionary = scratch.read("orvex/bugs.dct");
  constexpr char being_updated = 0x20;
  dictionary[4] |= being_updated;
  dictionary.at(static_cast<unsigned char>(dictionary[6]) * std::size_t{256}) = '\xFF';
  scratch.write("orvex/bugs.dct", dictionary);
  scratch.write("orvex/bugs.dup", dictionary);
  scratch.write("orvex/bugs.srt", "cut short");

  testing::internal::CaptureStderr();
  EXPECT_EQ(try_index({.collection = "bugs", .filters = "s"}).problem, "");
  // The user asked for a plain update, so the reason for the long rebuild has to reach standard
  // error and not just the log.
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "averin-admin: a job was stopped while it replaced the index of bugs, so every document "
      "is indexed again\n");
  // In the old index b still held this word. Its absence shows that the documents were read again.
  EXPECT_EQ(documents("32 BOOT"), "2");
  EXPECT_EQ(documents("32 DISK"), "2 3");
  EXPECT_FALSE(scratch.has("orvex/bugs.dup") || scratch.has("orvex/bugs.srt"));
}

TEST_F(Jobs, AnUpdateRefusesAPostingsListThatLacksADocumentOrAPositionOfItsTerm) {
  // Each document holds the word twice, so that a single position can go missing while its
  // document stays.
  for (const char* name : {"a", "b", "c"}) add_document("bugs", name, twice_far_apart("boot"));
  index("bugs");
  const std::filesystem::path files = scratch.path("orvex");
  const std::filesystem::path sound = scratch.path("sound");
  std::filesystem::copy(files, sound);
  for (const CountedDamage counted : counted_damages) {
    const char* damage = describe(counted);
    // Puts the sound files back for each case. That takes d out of the catalog again, so it gets
    // number 5 each time.
    std::filesystem::copy(sound, files, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(make(counted, "bugs", "BOOT")) << damage;
    // Without a new document there would be no update, and the old postings would not be read.
    add_document("bugs", "d", "boot");
    EXPECT_EQ(run(), -1) << damage;
    EXPECT_EQ(error(), Error::index_damaged) << damage;
    EXPECT_THAT(log(), HasSubstr("the index is damaged; rebuild it")) << damage;
    EXPECT_EQ(run(rebuild | after_unfinished_job), 1) << damage;
    // The first three documents are listed twice for their two positions, and d once.
    EXPECT_EQ(documents("32 BOOT"), "2 2 3 3 4 4 5") << damage;
  }
}

TEST_F(Jobs, AnUpdateRefusesOldPostingsOfADocumentThatHasNoRecord) {
  for (const char* name : {"a", "b", "c"}) add_document("bugs", name, "boot");
  index("bugs");
  ASSERT_TRUE(move_last_document_on("bugs", "BOOT"));
  const std::string damaged = scratch.read("orvex/bugs.ref");
  // The changed document holds the damaged term, so the update has to merge with its old postings.
  add_document("bugs", "a", "boot disk");
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(error(), Error::index_damaged);
  EXPECT_THAT(log(), HasSubstr("the index is damaged; rebuild it"));
  // A refused update must leave the old file in place byte for byte. EXPECT_TRUE keeps the binary
  // contents out of the failure message.
  EXPECT_TRUE(scratch.read("orvex/bugs.ref") == damaged);
  EXPECT_EQ(run(rebuild | after_unfinished_job), 1);
  EXPECT_EQ(documents("32 BOOT"), "2 3 4");
}

TEST_F(Jobs, DamageInTheOldDictionaryStopsTheJobUntilARebuild) {
  // The 400 different words, w0 to w399, make the dictionary large enough for more than one index
  // range, which is asserted below.
  for (int n = 0; n < 40; ++n) {
    std::string text = "boot";
    for (int word = 0; word < 10; ++word) text += " w" + std::to_string(n * 10 + word);
    add_document("bugs", "d" + std::to_string(n), text);
  }
  index("bugs");
  const std::string all = documents("32 BOOT");
  const std::string sound = scratch.read("orvex/bugs.dct");
  std::size_t term_below = 0;
  std::size_t second_prefix = 0;
  std::size_t first_entry = 0;
  {
    const auto reader = zrdcthrd(api, scratch.path("orvex/bugs.dct"), DictionaryPart::index);
    ASSERT_GT(reader->index().ranges.size(), 1u);
    second_prefix = reader->header().tables_size + 2 * BlockIndex::slot_size;
    // The first entry is stored whole: the shared count, the suffix length, then the zone.
    first_entry = static_cast<std::size_t>(reader->header().first_block());
    // An entry whose first new byte can be made lower than the one it replaces.
    ZRDCTENT entry;
    std::size_t before = 0;
    // The offset is taken before each read, so `at` is where the entry just read begins.
    for (Offset at = reader->offset(); !term_below && reader->zrdctget(entry) > NextEntry::end;
         at = reader->offset()) {
      const auto shared = static_cast<std::uint8_t>(sound[at]);
      // An entry that shares fewer bytes than the one before it has replaces a byte instead of
      // only adding some. Counting the zone, W100 shares all four bytes of W10 and is passed over,
      // while W11 shares three of the five of W109 and is taken. Its first new byte follows the
      // shared count and the suffix length, hence the 2.
      if (shared < term_entry::absolute && shared < before) term_below = at + 2;
      before = entry.word.size() + 1;
    }
    ASSERT_NE(term_below, 0u);
  }
  // The class of each byte follows the header and the time of the stop file, then the classes of
  // the control bytes and the case folding.
  constexpr std::size_t classes = 12;
  // The folding table starts at byte 524, so the two cases for the letter o change bytes 123 and
  // 635.
  constexpr std::size_t folding = classes + 2 * 256;
  const struct {
    const char* damage;
    std::size_t at;
    char value;
  } cases[] = {{"a zone after the word", 4, '\x52'},
               {"a term below the one before", term_below, '\0'},
               {"a prefix that the range's last term lacks", second_prefix + 1, '\xFE'},
               {"a term longer than any writer stores", term_below - 1, '\xFF'},
               {"a first term longer than any writer stores", first_entry + 1, '\xFF'},
               {"a zone that no key holds", first_entry + 2, '\x01'},
               {"a class number beyond the defined ones", classes + 'o', '\xD6'},
               {"a folding other than the built-in one", folding + 'o', '.'}};
  for (const auto& [damage, at, value] : cases) {
    std::string damaged = sound;
    damaged[at] = value;
    scratch.write("orvex/bugs.dct", damaged);
    // The new document makes the job read the old dictionary. It is removed again before the
    // rebuild, so the result can be compared with the list taken at the start.
    const std::string added = add_document("bugs", "damaged", "boot");
    zrecall(api);
    EXPECT_EQ(run(after_unfinished_job), -1) << damage;
    EXPECT_EQ(error(), Error::index_damaged) << damage;
    // The job must stop before it replaces anything: the damaged file is unchanged and no new pair
    // is left lying about.
    EXPECT_TRUE(scratch.read("orvex/bugs.dct") == damaged) << damage;
    EXPECT_FALSE(scratch.has("orvex/bugs.dup") || scratch.has("orvex/bugs.rup")) << damage;
    ASSERT_TRUE(std::filesystem::remove(added));
    EXPECT_EQ(run(rebuild | after_unfinished_job), 1) << damage;
    EXPECT_EQ(documents("32 BOOT"), all) << damage;
    scratch.write("orvex/bugs.dct", sound);
  }
}

// Its document may be any file, which is then looked at as in a rebuild, however old it is.
TEST_F(Jobs, TheDocumentOfADamagedRecordIsCataloguedAgain) {
  for (const char* name : {"a", "b", "c"}) add_document("bugs", name, "boot");
  index("bugs");
  std::map<std::string, std::string> sound;
  for (const char* file : {"orvex/bugs.cat", "orvex/bugs.cix", "orvex/bugs.dct", "orvex/bugs.ref"})
    sound[file] = scratch.read(file);
  // The entry of record 3, the document b.
  constexpr std::size_t first_slot = 24;
  // The fields adjoin: four bytes of slots from 24, two of hash from 28 and two of status from 30.
  // The replacement texts below have the same widths, so the file keeps its length.
  constexpr std::size_t key_hash = 28;
  constexpr std::size_t status = 30;
  const struct {
    const char* damage;
    std::size_t at;
    std::string bytes;
  } cases[] = {{"a slot past the file's end", first_slot, "\x00\x00\x77\x77"s},
               {"another key's hash", key_hash, "\x12\x34"s},
               {"no slots", first_slot, "\x00\x00\x00\x00"s},
               {"a directory's status", status, "\x00\x22"s},
               {"a list file's status", status, "\x00\x2A"s},
               {"a bit that no status has", status, "\x08\x02"s},
               {"freed, with a bit that no status has", status, "\x02\x03"s},
               {"freed, and a directory's", status, "\x00\x27"s}};
  for (const auto& [damage, at, bytes] : cases) {
    // An update and a rebuild both have to recover, so every kind of damage is tried with each,
    // starting from the sound files.
    for (const JobOptions options : {JobOptions{}, JobOptions{rebuild}}) {
      for (const auto& [file, contents] : sound) scratch.write(file, contents);
      std::string index = sound["orvex/bugs.cix"];
      index.replace(at, bytes.size(), bytes);
      scratch.write("orvex/bugs.cix", index);
      add_document("bugs", "a", "boot");
      // The files are older than the last check, as they would be a while later.
      const ZRBHANDLE collection = open("bugs");
      // The last check is dated a minute ahead, so the age of b alone would give no reason to look
      // at it.
      ASSERT_EQ(zrbhsi(api, collection, Item::ZRCCHKDAT, static_cast<std::int32_t>(zrutime() + 60)),
                0);
      close(collection);
      EXPECT_EQ(run(options), 1) << damage;
      // The damaged record 3 is given up and its document b comes back under the next free number,
      // 5.
      EXPECT_EQ(documents("32 BOOT"), "2 4 5") << damage;
      EXPECT_EQ(read(*reader(open("bugs")), 5).header->name, "b") << damage;
      // A second rebuild must find b already in the catalog and not add it once more.
      EXPECT_EQ(run(rebuild), 1) << damage;
      EXPECT_EQ(documents("32 BOOT"), "2 4 5") << damage;
    }
  }
}

TEST_F(Jobs, AnEmptiedIndexIsRebuiltUnasked) {
  add_document("bugs", "a", "boot");
  index("bugs");
  // Set on the dictionary alone; the postings file is expected to have the same permissions at the
  // end.
  std::filesystem::permissions(scratch.path("orvex/bugs.dct"), std::filesystem::perms(0640));
  ASSERT_EQ(
      zrbiinit(api, Replace::yes, scratch.path("orvex/bugs.dct"), scratch.path("orvex/bugs.ref")),
      0);
  EXPECT_EQ(scratch.read("orvex/bugs.dct"), "\0\7\x10\4\0\0\0\0"s);
  // The emptied dictionary is only its header, while the record of a still counts as indexed. This
  // makes check_dictionary turn on the rebuild by itself.
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(documents("32 BOOT"), "2");
  EXPECT_EQ(std::filesystem::status(scratch.path("orvex/bugs.ref")).permissions(),
            std::filesystem::perms(0640));
}

TEST_F(Jobs, OnlyARebuildTakesANewStopList) {
  // The long stop word has 300 letters and the one in the document 260, yet the document's word
  // must be stopped as well: no term of 250 letters may turn up.
  const std::string stop = scratch.write("orvex/stop", "the " + std::string(300, 'x'));
  // A fixed time, so that the file written later is sure to differ from the one stored in the
  // dictionary.
  zrufsatr(api, stop, Attribute::modified, {.modified = 1000});
  configure("bugs", "STP=stop\n");
  add_document("bugs", "a", "the boot disk " + std::string(260, 'x'));
  index("bugs");
  EXPECT_EQ(documents("32 THE") + documents("32 " + std::string(250, 'X')) + documents("32 BOOT"),
            "2");

  scratch.write("orvex/stop", "boot");
  EXPECT_EQ(run(), -1);
  EXPECT_THAT(codes, ElementsAre(22, 10));
  EXPECT_EQ(error(), Error::contents_differ);
  // Ignoring the change lets the job run but does not settle it. Accepting it stores the new list,
  // and so the plain run after that finds no difference.
  EXPECT_EQ(run(ignore_stop_change), 1);
  EXPECT_EQ(run(accept_stop_change), 1);
  EXPECT_EQ(run(), 1);
  // No document was read again, so the word remains although it is now on the list.
  EXPECT_EQ(documents("32 BOOT"), "2");

  // This time is earlier than the stored one, but any difference counts as a change.
  zrufsatr(api, stop, Attribute::modified, {.modified = 2000});
  EXPECT_EQ(run(rebuild_on_stop_change), 1);
  // The rebuild applies the new list: boot is gone, and the word that the old list held back
  // appears.
  EXPECT_EQ(documents("32 BOOT") + "|" + documents("32 THE"), "|2");
}

/// Every device has so much room left.
struct Cramped : FileSystem {
  explicit Cramped(std::int64_t bytes) : room(bytes) {}
  std::int64_t free_bytes(const std::string&) override { return room; }
  std::int64_t room;
};

TEST_F(Jobs, ACrampedDiskMeansMoreRoundsOrAClearFailure) {
  std::string text;
  while (text.size() < 300000) text += "boot disk ";
  for (const char* name : {"a", "b", "c"}) add_document("bugs", name, text);
  api->state.install<FileSystem>(std::make_unique<Cramped>(1000));
  // With 1000 bytes free not even one document's words fit, so the job has to fail with a message
  // instead of cutting its rounds ever smaller.
  EXPECT_THAT(try_index({.collection = "bugs", .filters = "s"}).problem, HasSubstr("disk is full"));
  api->state.install<FileSystem>(std::make_unique<Cramped>(850000));
  EXPECT_EQ(run(after_unfinished_job), 1);
  // Code 19 is the update step. It comes up three times, so the work was split into three rounds
  // instead of one.
  EXPECT_EQ(std::ranges::count(codes, 19), 3);
}

TEST_F(Jobs, ACrampedDiskIsNamedWithItsRoomAndOnceOnStandardError) {
  std::string text;
  // Each text has 20000 bytes, and the 40 documents together have 800000.
  for (int n = 0; n < 2000; ++n) text += "boot disk ";
  for (int n = 0; n < 40; ++n) add_document("bugs", "d" + std::to_string(n), text);
  // The job looks at the room only beyond 250 KB of words, and then holds a round there.
  api->state.install<FileSystem>(std::make_unique<Cramped>(16384));

  testing::internal::CaptureStderr();
  // An empty problem means success: the lack of room costs extra rounds but not the job.
  EXPECT_EQ(try_index({.collection = "bugs", .filters = "s"}).problem, "");
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string directory = scratch.path("orvex");
  EXPECT_EQ(said, "averin-admin: bugs is indexed in small rounds, since " + directory +
                      " has only 16384 bytes free\n");
  const std::string log = scratch.read("orvex/bugs.log");
  EXPECT_THAT(log, HasSubstr(", since index file 4 would not fit in " + directory +
                             ", which has 16384 bytes free\n"));
  EXPECT_THAT(log, testing::Not(HasSubstr("on its device")));
  int rounds_cut_short = 0;
  // Starting one character past the last match finds each later one, so this counts how many
  // rounds gave the lack of room as their reason.
  for (auto at = log.find("would not fit"); at != log.npos; at = log.find("would not fit", at + 1))
    ++rounds_cut_short;
  EXPECT_GT(rounds_cut_short, 1) << "each round is cut short, and standard error hears of it once";
}

TEST_F(Jobs, TheFileSizeLimitFailsOnlyTheJobThatMeetsIt) {
  add_document("bugs", "a", "boot");
  index("bugs");
  std::string text;
  // The 200000 different numbers make files large enough to run into the limits below.
  for (int n = 0; n < 200000; ++n) text += std::to_string(n) + ' ';
  add_document("bugs", "b", text);
  rlimit usual{};
  ::getrlimit(RLIMIT_FSIZE, &usual);
  // The limits are 785920 and 786432 bytes. The second is a multiple of 4096 and the first is not,
  // so a write is stopped once inside such a block and once at its edge.
  for (const rlim_t blocks : {1535, 1536}) {
    const rlimit low{blocks * 512, usual.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &low);
    // The result is kept and the usual limit restored before anything is checked, since the limit
    // holds for the whole process, including the output of the test itself.
    const int result = run(after_unfinished_job);
    ::setrlimit(RLIMIT_FSIZE, &usual);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error(), Error::file_too_big);
  }
  // With the usual limit back, the same document goes in, so the failed jobs did no lasting harm.
  EXPECT_EQ(run(after_unfinished_job), 1);
  EXPECT_EQ(documents("32 199999"), "3");
}

TEST_F(Jobs, ADocumentThatCannotBeReadLeavesNothingBehind) {
  add_document("bugs", "a", "boot");
  index("bugs");
  // It opens, but every read fails.
  std::filesystem::remove(scratch.path("data/bugs/a"));
  // This file can be opened, but reading from its start fails because nothing is mapped at address
  // 0.
  std::filesystem::create_symlink("/proc/self/mem", scratch.path("data/bugs/a"));
  add_document("bugs", "b", "boot");
  add_record({.status = RecordStatus::fresh, .header = ZRCHDR{.name = "b", .filters = "sw"}});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(documents("32 BOOT"), "4");
  EXPECT_EQ(documents("31 N"), "4");
  // Records 2 and 3 are both gone, and b is indexed as record 4. Record 1 belongs to the set-up
  // and not to a document.
  EXPECT_THAT(scan(*reader(open("bugs"))), ElementsAre(1, 4));
}

TEST_F(Jobs, AFileThatComesBackBeforeItsRemovalIsNotLost) {
  add_document("bugs", "a", "boot");
  index("bugs");
  std::filesystem::remove(scratch.path("data/bugs/a"));
  // With both options set, step_after_check ends the job after the check pass, so the missing file
  // has been noticed but its removal has not taken effect.
  run(skip_words | stop_after_words);
  add_document("bugs", "a", "boot");
  run();
  // The file that came back gets a record of its own, number 3, so the pending removal of record 2
  // cannot take it away.
  EXPECT_EQ(documents("32 BOOT"), "3");
}

TEST_F(Jobs, AChangeWithinTheSecondOfTheLastJobIsNoticed) {
  using namespace std::chrono_literals;
  const std::string file = add_document("bugs", "a", "boot");
  const auto second = std::filesystem::last_write_time(file);
  index("bugs");
  // The dictionary is dated 300 ms after the document, and the new text below 600 ms after it.
  // Times compared in whole seconds could not tell the change from the indexed state.
  std::filesystem::last_write_time(scratch.path("orvex/bugs.dct"), second + 300ms);
  run();
  EXPECT_THAT(codes, ElementsAre(16, 23, 9));
  scratch.write("data/bugs/a", "disk");
  std::filesystem::last_write_time(file, second + 600ms);
  run();
  EXPECT_EQ(documents("32 BOOT") + "|" + documents("32 DISK"), "|2");
}

TEST_F(Jobs, ALockedRecordWaitsForTheNextRound) {
  make_catalog({.flags = CatalogFlag::shared_mode});
  for (const char* name : {"a", "b"}) add_document("bugs", name, "boot");
  add_record(test::document_record("a"));
  run(rebuild);
  // As a killed job leaves one.
  add_record({.status = RecordStatus::queued, .header = ZRCHDR{.name = "b", .filters = "s"}});
  add_document("bugs", "a", "boot disk");

  const ZRBHANDLE collection = open("bugs");
  // Locks record 2, the one for b. The optional lets the lock be dropped in the middle of the job,
  // while the rest of the test goes on.
  std::optional<test::RecordHolder> holder(std::in_place, *writer(collection), 2);
  close(collection);
  // Uses the hook that is meant for interruptions only to act at a certain step; it returns false,
  // so the job is not stopped.
  const auto lets_go_before_the_update = [&](JobCode next) {
    if (next == JobCode::update_step) holder.reset();
    return false;
  };
  EXPECT_EQ(run({}, lets_go_before_the_update), 1);
  EXPECT_THAT(log(), HasSubstr("record 2 is locked"));
  // The word pass skipped the locked record, so b can only have come in through a further round of
  // the same job.
  EXPECT_EQ(documents("32 BOOT"), "1 2");
}

TEST_F(Jobs, ALackOfMemoryMeansASmallerBufferOrAnOrderlyFailure) {
  struct ShortOfMemory : FileSystem {
    int open(const std::string& path, int flags, mode_t mode) override {
      // The counter goes down only for a matching path, since && stops before it for others.
      if (path.ends_with(file) && failures-- > 0) throw std::bad_alloc();
      return FileSystem::open(path, flags, mode);
    }
    std::string file;
    int failures = 0;
  };
  add_document("bugs", "a", "boot");
  index("bugs");
  auto& system = static_cast<ShortOfMemory&>(
      api->state.install<FileSystem>(std::make_unique<ShortOfMemory>()));
  add_document("bugs", "b", "boot");
  for (const auto& [file, complaint] :
       {std::pair(".srt", "sort buffer of 24570 bytes\n"), {".rup", "test: out of memory\n"}}) {
    system.file = file;
    // More failures than the job makes attempts, so that trying again with less memory does not
    // help either.
    system.failures = 100;
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(error(), Error::no_memory);
    EXPECT_THAT(log(), HasSubstr(complaint));
  }
  system.file = "/b";
  // Only the first two attempts to open document b fail, and the job has to get past them. That it
  // may start without after_unfinished_job shows that the failures above left no mark.
  system.failures = 2;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(documents("32 BOOT"), "2 3");
}

TEST_F(Jobs, ListFilesAreExpandedIntoMembers) {
  const auto entry = [](const std::string& filters, const std::string& title) {
    // The literals are split because a hex escape takes in every hex digit that follows it; the s
    // suffix keeps the null bytes inside the text.
    return "\x9B"
           "6s" +
           filters +
           "\0\x9B"
           "26sno\0\x9B"
           "110x"s +
           title + "\0\0"s;
  };
  // The extra null byte between the second and third entry must be passed over without ending the
  // list.
  add_document("bugs", "list",
               entry("s", "one") + entry("sw", "writes") + "\0"s + entry("sr", "two"));
  make_catalog({});
  add_record({.status = RecordStatus::container | RecordStatus::listed,
              .header = ZRCHDR{.name = "list", .filters = "s"}});
  EXPECT_EQ(run(rebuild), 1);
  // The list file is record 1 and its members are 2 and 3. The entry with the filters "sw" yields
  // no document, so the middle lookup adds nothing to "23".
  EXPECT_EQ(documents("110 ONE") + documents("110 WRITES") + documents("110 TWO"), "23");
  EXPECT_EQ(run(rebuild), 1);
  // Expanding the unchanged list once more must find the same members and not add them a second
  // time.
  EXPECT_EQ(documents("31 N"), "2 3");

  // The entry with the filters "sr" keeps record 3 under its new title, the "s" entry is gone and
  // takes record 2 with it, and "sb" is new and becomes record 4.
  add_document("bugs", "list", entry("sr", "again") + entry("sb", "three"));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(documents("31 N"), "3 4");
  EXPECT_EQ(documents("110 AGAIN") + documents("110 TWO"), "3");

  add_document("bugs", "list", "malformed");
  EXPECT_EQ(run(), -1);
  // Without the list file its members have nothing to stand on, so the next job removes them all.
  std::filesystem::remove(scratch.path("data/bugs/list"));
  EXPECT_EQ(run(after_unfinished_job), 1);
  EXPECT_EQ(documents("31 N"), "");
}

TEST_F(Jobs, AWalkTakesContainersAsListFiles) {
  const std::string one = "A700000000005one\0boot "s;
  add_document("bugs", "library", one + "A700000000012two\0boot disk "s);
  index("bugs", "l/x!l/r/@");
  EXPECT_EQ(documents("32 BOOT") + "|" + documents("32 DISK") + "|" + documents("110 TWO"),
            "3 4|4|4");
  // The file now lacks its second member, so record 4 goes while record 3 keeps its words.
  add_document("bugs", "library", one);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(documents("32 BOOT") + "|" + documents("32 DISK"), "3|");
}

TEST_F(Jobs, DocumentsCanNumberThemselves) {
  make_catalog({.flags = CatalogFlag::numbered_by_filters});
  // The number after the exclamation mark becomes the record's number. The document with the
  // higher one is added first, so the expected "50 70" does not follow the order of adding.
  for (const auto& [name, filters] : {std::pair("a", "s!70"), {"b", "s!50"}}) {
    add_document("bugs", name, "boot");
    add_record(test::document_record(name, filters));
  }
  run(rebuild);
  EXPECT_EQ(documents("32 BOOT"), "50 70");
  std::filesystem::remove(scratch.path("data/bugs/a"));
  run();
  EXPECT_EQ(documents("32 BOOT"), "50");
}

TEST_F(Jobs, MarksAndCapturedFieldsGoIntoTheRecord) {
  scratch.write("text/fullmapfile",
                "Support:Problem Reports:bugs:document id:110:^Document ID:\n"
                "Support:Problem Reports:bugs:synopsis:128:^Synopsis:(.*)$0\n");
  scratch.write("text/literal", "");
  add_document("bugs", "a", "Synopsis: it\tpanics\nat boot\n");
  index("bugs", "ckv");
  // The three lookups each give "2", which is joined to "222".
  EXPECT_EQ(documents("66 PANICS") + documents("128 PANICS") + documents("32 BOOT"), "222");
  add_document("marked", "a", "page\033[7&x");
  index("marked");
  EXPECT_THAT(test::fields_text(read(*reader(open("marked")), 2)),
              HasSubstr("24=\1\1\0\0\1\x84\5\0\0\0\7"s));
}

TEST_F(Jobs, TheMarkAreaGrowsInStepsOfAKilobyteAndTheCatalogKeepsItsSize) {
  const auto marked = [](int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += "page\033[" + std::to_string(n) + "&x ";
    return text;
  };
  const auto area_size = [&] {
    const ZRBHANDLE collection = open("marked");
    const std::int32_t size = item(collection, Item::capture_word_e);
    close(collection);
    return size;
  };
  // A mark of one number takes 5 or 6 bytes.
  add_document("marked", "a", marked(100));
  // A hundred marks take 500 to 600 bytes and fit in the first 1024.
  index("marked");
  EXPECT_EQ(area_size(), 1024);
  // Three hundred marks take 1500 to 1800 bytes, which needs a second kilobyte.
  add_document("marked", "b", marked(300));
  index("marked");
  EXPECT_EQ(area_size(), 2048);
  // A single mark would fit in 1024 bytes, but the size must not go down, because the earlier
  // records still hold more.
  add_document("marked", "c", marked(1));
  index("marked");
  EXPECT_EQ(area_size(), 2048);
  EXPECT_THAT(test::fields_text(read(*reader(open("marked")), 4)),
              HasSubstr("24=\1\1\0\0\1\x84\5\0\0\0\0"s));
}

TEST_F(Jobs, AnOldCatalogIsConverted) {
  // Format 3 is below the first with a document flag, so the records are rewritten whatever the
  // flag says.
  make_catalog({.format = 3});
  add_document("bugs", "a", "boot");
  add_record(test::document_record("a", "s", {{110, "title"}, {31, "19940905"}}));
  // A record without a header is passed over by the rewriting and must come through with its field
  // unchanged.
  add_record({.fields = {{40, "plain"}}});
  EXPECT_EQ(run(rebuild), 1);
  const ZRBHANDLE collection = open("bugs");
  EXPECT_EQ(item(collection, Item::ZRCCATFMT), 6);
  EXPECT_EQ(test::fields_text(read(*reader(collection), 1)), "110=title 31=19940905");
  EXPECT_EQ(test::fields_text(read(*reader(collection), 2)), "40=plain");
  // The first record brings its date from field 31, and the second, which has none, gets 0.
  EXPECT_EQ(postings("bugs").value()["31 N"], "1:19940905 2:0");
}

TEST_F(Jobs, ARemoteJobRelaysItsServersMessages) {
  test::ScriptedPeer peer;
  const test::ScopedVariable nodes("ZRNPATH", peer.node_path());
  std::string handle;
  const auto message = [&handle](const char* rest) {
    // The handle is captured by reference and read only when the message is sent, because it is
    // not known before the start request has arrived.
    return [&handle, rest] { return "0001" + handle + rest; };
  };
  peer.login().find_collection("far").take_packet([&](std::string_view values) {
    EXPECT_THAT(std::string(values), testing::StartsWith("\0\x24"s));
    EXPECT_THAT(std::string(values),
                HasSubstr(test::bytes_from_hex("'test' 00 00001000 00000800 00000009 FFFFFFFF")));
    // The last four bytes of the request are the job's echo id, which the server has to put into
    // each message so that it reaches this job.
    for (const auto byte : bytes_of(values).last(4)) handle += hex_byte(byte);
  });
  peer.send("0000 0000002A").expect("002A 0000002A");
  peer.notify(message("0003 00000005 'a' 00"))
      .notify(message("000A 00000000 00 002A 001C 00C4"))
      .start();

  ZRBIJOB* job = nullptr;
  ZRBISTAT status;
  // The sizes 4096 and 2048 and the threshold -1 are the 00001000, 00000800 and FFFFFFFF that the
  // peer looks for above.
  ASSERT_EQ(
      zrbistrt(api, "far", "test", 4096, 2048, rebuild | verbose | interrupt_requested, -1, job),
      0);
  EXPECT_EQ(zrbiresm(api, job, 0, false, status), 0);
  // The peer sends its messages only after the interrupt request, so a call that does not wait
  // finds nothing here.
  EXPECT_TRUE(status.nothing_yet);
  // A negative wait keeps reading until the job has ended. It passes over the first message, which
  // only reports progress, and returns on the second.
  EXPECT_EQ(zrbiresm(api, job, -1, true, status), -1);
  EXPECT_EQ(status.code, JobCode::failed);
  EXPECT_EQ(error(), Error::no_space);
  stop();
}

TEST_F(Jobs, AJobForAClientSendsItsMessages) {
  add_document("bugs", "a", "boot");
  index("bugs");
  test::ScriptedPeer client;
  // The 0000002A in each message is the client handle 42 that is set below.
  client
      .expect_raw("01 0010 0001 0000002A 0000 00000000 00")  // The start,
      .expect("0001 0000002A 0001 FFFFFFFF 00")              // the check pass,
      .expect("0001 0000002A 0002 00000000 00")
      .take_packet()
      .expect("0001 0000002A 000D 00000000 00")
      .expect("0001 0000002A 0009 00000000 00")  // and the end.
      .expect("0001 0000002A 000E 00000000 00 004F 0000 0526")
      .start();
  const auto connection = zrnopen(api, "127.0.0.1", client.transport());
  const auto serve = [&](std::int32_t threshold) {
    ZRBIJOB* job = nullptr;
    ASSERT_EQ(zrbistrt(api, "bugs", "test", 0, 0, {}, threshold, job), 0);
    // Set between the start and the first resume, so the client hears of the job from its first
    // message on.
    job->client = connection.get();
    job->client_handle = 42;
    for (ZRBISTAT status; zrbiresm(api, job, 0, false, status) == 0;) continue;
  };
  // With a threshold of 0 the client is told of each step.
  serve(0);
  scratch.write("orvex/bugs.cfg", "COL1=other.cfg\n");
  // With -1 it hears only the end. That is code 14, or 000E, the same that ArgumentsAreChecked
  // expects for a set.
  serve(-1);
}

}  // namespace
}  // namespace orvex
