/*
 * Runs index jobs on small directories of documents and checks what they leave behind: postings,
 * records, log, files and exit codes. Most tests write documents into a scratch home, index them,
 * and read the result back through the engine with hits() and records(); a second round after a
 * change shows whether the index follows the documents. Others run the built averin-admin program,
 * some of them against a ScriptedPeer that plays an engine server. Where a job must be refused or
 * runs elsewhere, the tests check that orvex/ stays empty.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "engine/base/file_system.h"
#include "engine/base/format.h"
#include "engine/index/check/default_fields.h"
#include "platform/process.h"
#include "tests/support/engine/indexed_fixture.h"
#include "tests/support/engine/scripted_peer.h"

namespace admin {
namespace {

using namespace orvex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing::UnorderedElementsAre;

// Adds to the engine fixture two ways of reading an index as plain strings, so that a test can
// state a whole expected result in one line. Each helper opens the collection anew and closes it,
// and so sees the state after the latest job.
class Indexing : public test::IndexedTest {
 protected:
  /// The title and position of each occurrence of a word in the documents' text.
  std::vector<std::string> hits(const std::string& word, const std::string& name = "bugs") {
    const ZRBHANDLE collection = open(name, "r");
    std::vector<std::string> found;
    // The key is a field number, a blank and the word in capitals. A word without postings yields
    // an empty text and so no hits. The stream keeps its own copy, so the map may go at the end of
    // the statement.
    std::istringstream in(postings(name).value()["32 " + word]);
    char colon = 0;
    // The text is a row of DOCUMENT:POSITION pairs, one for each occurrence; the loop ends when no
    // further pair can be read.
    for (int document = 0, position = 0; in >> document >> colon >> position;) {
      // Stored positions are offset by the default range, which is taken off so that a text begins
      // at 0. Blanks do not count: in "panic at boot" the word boot is at 5 + 2 = 7, not at 9.
      const ZRCREC record = read(*reader(collection), document);
      found.push_back(find_field(record, field::title)->value + "@" +
                      std::to_string(position - ZRCATINFO{}.range));
    }
    close(collection);
    return found;
  }

  /// Each document's file, and its fields but for the date and the owner.
  std::vector<std::string> records(const std::string& name = "bugs") {
    const ZRBHANDLE collection = open(name, "r");
    std::vector<std::string> lines;
    for (const RecordId id :
         scan(*zrchop(api, collection, {}, RecordStatus::container, CursorFlag::read_only))) {
      ZRCREC record = read(*reader(collection), id);
      // These two depend on when and by whom the test is run, so no expected line could contain
      // them.
      std::erase_if(record.fields,
                    [](const ZRCFLD& f) { return f.id == field::date || f.id == field::owner; });
      // A record may have no header, as when a document has no text file to read; "-" stands in
      // the place of the file's name then.
      lines.push_back((record.header ? record.header->name : "-") + " " +
                      test::fields_text(record));
    }
    close(collection);
    return lines;
  }

  // Takes a file or a whole directory of the collection "bugs"; a path that does not exist is no
  // error.
  void remove(const std::string& name) {
    std::filesystem::remove_all(scratch.path("data/bugs/" + name));
  }
};

TEST_F(Indexing, FollowsAddedChangedAndDeletedFiles) {
  add_document("bugs", "a", "boot disk");
  add_document("bugs", "sub/b.txt", "disk error");
  add_document("bugs", "sub/deep/c", "boot boot");
  index("bugs");
  EXPECT_THAT(hits("BOOT"), ElementsAre("a@0", "c@0", "c@4"));
  EXPECT_THAT(records(), testing::Contains("sub/b.txt 110=b.txt 100=sub/b.txt"));
  EXPECT_THAT(postings("bugs").value()["31 N"], testing::StartsWith("2:1995010"));

  // One round now has a changed, a new and a deleted file to deal with. The old position a@0 must
  // go along with c's two hits, and a name outside ASCII must come through unaltered.
  add_document("bugs", "a", "panic at boot");
  add_document("bugs", "sub/n\xC3\xA9w", "boot");
  remove("sub/deep");
  index("bugs");
  EXPECT_THAT(hits("BOOT"), ElementsAre("a@7", "n\xC3\xA9w@0"));
  EXPECT_THAT(hits("DISK"), ElementsAre("b.txt@0"));
  EXPECT_EQ(records().size(), 3u);

  // With nothing changed, neither another job nor a rebuild may alter a byte of the postings.
  const std::string before = scratch.read("orvex/bugs.ref");
  EXPECT_EQ(try_index({.collection = "bugs"}).documents, 3);
  EXPECT_EQ(try_index({.collection = "bugs", .rebuild = true}).documents, 3);
  EXPECT_EQ(scratch.read("orvex/bugs.ref"), before);
  // The list is exact, so a work file that a job forgot to remove fails the test.
  EXPECT_THAT(scratch.list("orvex"),
              ElementsAre("bugs.cat", "bugs.cfg", "bugs.cix", "bugs.dct", "bugs.log", "bugs.ref"));

  // A collection that has lost its last document keeps an index that can be read, but with no term
  // in it.
  remove("a");
  remove("sub");
  index("bugs");
  EXPECT_THAT(postings("bugs").value(), IsEmpty());
}

// The three words have four letters each, so the file's size does not tell that it changed, and
// the rounds follow each other without a pause. A job that relied on size and a coarse time would
// keep the old word.
TEST_F(Indexing, SeesAChangeMadeRightAfterIndexing) {
  for (const char* word : {"BOOT", "DISK", "TAPE"}) {
    scratch.write("data/bugs/a", word);
    index("bugs");
    EXPECT_THAT(hits(word), ElementsAre("a@0"));
  }
}

// Indexes the same documents with default and with tiny buffers and expects identical files, then
// compares the postings with a count made here. The second check is needed since both indexes
// could be wrong in the same way. The fixed seed gives the same text in each run.
TEST_F(Indexing, BufferSizesDoNotChangeThePostings) {
  std::mt19937 random(3);
  std::map<std::string, int> expected;
  for (int document = 0; document < 40; ++document) {
    std::string text;
    // Document 7 has 9000 words and the other 39 have 150 each, 14850 in all, so one document
    // alone is far larger than the small buffers.
    for (int n = document == 7 ? 9000 : 150; n > 0; --n) {
      // One to three letters from A to L allow only 12 + 144 + 1728 = 1884 different words, so
      // many recur within and across documents.
      std::string word(1 + random() % 3, 'A');
      for (char& letter : word) letter += random() % 12;
      // About one word in nine gets a tail of up to 199 letters, so that entries of very different
      // lengths, up to 202 letters, meet in the sort.
      if (random() % 9 == 0) word += std::string(random() % 200, 'Z');
      ++expected["32 " + word];
      text += word + ' ';
    }
    for (const char* name : {"large", "small"})
      add_document(name, "d" + std::to_string(document), text);
  }
  configure("small", "DRC:yes\nIND:b256 x512\n");
  index("large");
  EXPECT_EQ(try_index({.collection = "small",
                       .filters = "s",
                       .word_data_limit = 2048,
                       .sort_buffer_size = 2048})
                .problem,
            "");
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files in full on a failure.
  EXPECT_TRUE(scratch.read("orvex/small.ref") == scratch.read("orvex/large.ref"));
  EXPECT_THAT(scratch.list("tmp"), IsEmpty());

  std::map<std::string, int> counted;
  const auto terms = postings("small").value();
  for (const auto& [term, text] : terms) {
    // Each occurrence is one DOCUMENT:POSITION pair, so the colons count the occurrences. Terms of
    // other fields, such as the date, are passed over.
    if (term.starts_with("32 ")) counted[term] = std::ranges::count(text, ':');
  }
  EXPECT_TRUE(counted == expected);
}

// Most of these files contain the word needle, so one that is indexed against the rules shows up
// as an extra hit. The pipe has no writer, and a job that simply opened it for reading would wait
// forever.
TEST_F(Indexing, AwkwardFilesNeverStopTheJob) {
  std::mt19937 random(5);
  std::string noise(200000, 0);
  for (char& byte : noise) byte = static_cast<char>(random());
  add_document("bugs", "binary", noise);
  add_document("bugs", "long", std::string(1 << 20, 'x') + " needle");
  // Each part is short enough for a file system to accept, but together they make 200 + 1 + 100 =
  // 301 characters below the collection's directory, which is too long for the job; it logs the
  // path and goes on.
  add_document("bugs", std::string(200, 'd') + "/" + std::string(100, 'f'), "needle");
  add_document("bugs", "empty", "");
  add_document("bugs", ".hidden", "needle");
  add_document("bugs", "object.o", "needle");
  add_document("bugs", "RCS/old", "needle");
  add_document("bugs", "program", "\1\3\1\x0B needle" + std::string(32, ' '));
  add_document("bugs", "sub/plain", "needle");
  // The link leads from sub back to data/bugs, so a walk that followed it would meet the same
  // files again and again.
  std::filesystem::create_directory_symlink("..", scratch.path("data/bugs/sub/loop"));
  std::filesystem::create_symlink("self", scratch.path("data/bugs/self"));
  // It opens, but every read fails.
  std::filesystem::create_symlink("/proc/self/mem", scratch.path("data/bugs/unreadable"));
  ::mkfifo(scratch.path("data/bugs/pipe").c_str(), 0600);

  // The hits below account for two of the three documents, long and sub/plain. The third is the
  // random noise, which counts although it is no text.
  EXPECT_EQ(try_index({.collection = "bugs", .filters = "s"}).documents, 3);
  // The first word has 1 << 20 = 1048576 letters, and the blank after it does not count.
  EXPECT_THAT(hits("NEEDLE"), ElementsAre("long@1048576", "plain@0"));
  EXPECT_THAT(scratch.read("orvex/bugs.log"), HasSubstr("/" + std::string(100, 'f') + "\n"));
}

// Which files become documents must not depend on the filters: the empty file, the program and the
// one whose reads fail are left out under each list.
TEST_F(Indexing, EveryFilterListTakesTheSameFiles) {
  scratch.write("text/fullmapfile",
                "Support:Problem Reports:zoned:synopsis:128:^Synopsis:(.*)$0\n");
  scratch.write("text/literal", "");
  const std::string program = "\1\3\1\x0B needle" + std::string(32, ' ');
  for (const char* name : {"plain", "raw", "zoned"}) {
    add_document(name, "empty", "");
    add_document(name, "program", program);
    // The whole program has 11 + 32 = 43 bytes. Its first 31 begin with the same bytes, yet are
    // too few to be taken for a program, so this file is a document.
    add_document(name, "short", program.substr(0, 31));
    add_document(name, "text", "Synopsis: needle");
    std::filesystem::create_symlink("/proc/self/mem",
                                    scratch.path(std::string("data/") + name + "/unreadable"));
  }
  const struct {
    const char* collection;
    const char* filters;
  } cases[] = {{"plain", "s"}, {"raw", "sr"}, {"zoned", "ckv"}};
  for (const auto& [collection, filters] : cases) {
    EXPECT_EQ(try_index({.collection = collection, .filters = filters}).documents, 2) << filters;
    EXPECT_THAT(records(collection),
                UnorderedElementsAre(StartsWith("short "), StartsWith("text ")))
        << filters;
  }
}

// Files named documents/ID.TYPE and descriptions/ID.desc are gathered by ID into one record, with
// a field 140 for each type under documents.
TEST_F(Indexing, TypedDocumentsGetOneRecordForEachId) {
  add_document("bugs", "documents/1.ascii", "boot");
  index("bugs");
  add_document("bugs", "documents/1.ascii.Z", "packed");
  add_document("bugs", "documents/1.postscript.Z", "packed");
  add_document("bugs", "documents/2.picture", "GIF87a");
  add_document("bugs", "descriptions/2.desc", "a boot screen");
  add_document("bugs", "documents/3.frame.Z", "packed");
  add_document("bugs", "README", "boot");
  index("bugs");
  // The second job finds nothing new and must not add a type or a record twice.
  index("bugs");
  // Document 1 lists ascii once although it is there both plain and packed. Document 2 takes its
  // text from the description, since a picture has none. Document 3 has only a packed file, and so
  // no header.
  EXPECT_THAT(
      records(),
      UnorderedElementsAre("documents/1.ascii 110=1 100=documents/1.ascii 140=ascii 140=postscript",
                           "descriptions/2.desc 110=2 100=descriptions/2.desc 138=desc 140=picture",
                           "- 110=3 140=frame", "README 110=README 100=README"));
  EXPECT_THAT(hits("BOOT"), UnorderedElementsAre("1@0", "2@1", "README@0"));

  remove("documents");
  remove("descriptions");
  index("bugs");
  EXPECT_THAT(records(), ElementsAre("README 110=README 100=README"));
  EXPECT_THAT(hits("BOOT"), ElementsAre("README@0"));
}

TEST_F(Indexing, OtherFiltersOrALostCatalogMeanANewIndex) {
  add_document("bugs", "a", "boot");
  index("bugs");
  // Postings made through different filters would not agree with each other, so a new list is
  // refused for an existing index unless a rebuild is asked for.
  EXPECT_THAT(try_index({.collection = "bugs", .filters = "sr"}).problem, HasSubstr("--rebuild"));
  EXPECT_EQ(try_index({.collection = "bugs", .filters = "sr", .rebuild = true}).documents, 1);
  EXPECT_THAT(hits("BOOT"), ElementsAre("a@0"));

  // Without the catalog the job cannot know what the postings cover. A single hit shows that it
  // began anew instead of adding to them.
  std::filesystem::remove(scratch.path("orvex/bugs.cat"));
  index("bugs");
  EXPECT_THAT(hits("BOOT"), ElementsAre("a@0"));
}

// The new postings are written in a directory of their own on another device, whose files cannot
// be removed.
class StuckWorkDirectory : public FileSystem {
 public:
  // The directory is compared as a prefix and so needs its final slash; "work" alone would also
  // match a neighbour such as "workshop".
  explicit StuckWorkDirectory(std::string directory) : directory_(std::move(directory)) {}

  int rename(const std::string& from, const std::string& to) override {
    if (!from.starts_with(directory_)) return FileSystem::rename(from, to);
    // This is what the system reports for a rename between devices, and it makes the caller copy
    // the file and then unlink the source.
    errno = EXDEV;
    return -1;
  }
  int unlink(const std::string& path) override {
    if (!path.starts_with(directory_)) return FileSystem::unlink(path);
    errno = EROFS;
    return -1;
  }

 private:
  std::string directory_;
};

TEST_F(Indexing, AMoveWhoseSourceStaysFailsTheJobAndLeavesNoCopy) {
  const std::string work = scratch.make_directory("work") + "/";
  std::string configuration = new_configuration("bugs");
  // The 8 is the length of "bugs.rup", so the count fits this collection's name only.
  configuration.replace(configuration.find("RUP=") + 4, 8, work + "bugs.rup");
  configure("bugs", "");
  scratch.write("orvex/bugs.cfg", configuration);
  add_document("bugs", "a", "boot");
  index("bugs");
  const auto before = postings("bugs");
  add_document("bugs", "b", "disk");
  // Installed after the first job, so that there is a good index which the failing job could
  // damage.
  api->state.install<FileSystem>(std::make_unique<StuckWorkDirectory>(work));

  EXPECT_EQ(try_index({.collection = "bugs", .filters = "s"}).problem,
            "Cannot index bugs: a moved file could not be removed from where it was. See " +
                scratch.path("orvex/bugs.log") + ".");
  const std::string log = scratch.read("orvex/bugs.log");
  EXPECT_THAT(log, HasSubstr(": cannot remove " + work + "bugs.rup\n"));
  EXPECT_THAT(log, Not(HasSubstr("cannot write")));
  // The copy lies outside the stuck directory and can be removed, so the failed job has to clear
  // it away.
  EXPECT_FALSE(scratch.has("orvex/bugs.ref.new"));
  EXPECT_EQ(postings("bugs"), before);

  api->state.drop<FileSystem>();
  // The file that could not be unlinked is still there and is removed by hand. The next job must
  // then take in b, which shows that the failed one did not record it as done.
  std::filesystem::remove(work + "bugs.rup");
  EXPECT_EQ(try_index({.collection = "bugs", .filters = "s"}).documents, 2);
}

TEST_F(Indexing, BadRequestsAreRefusedBeforeAnythingIsWritten) {
  // These collections do have documents, so the badly named ones are refused for their names and
  // not for a missing directory.
  for (const char* name : {"bugs", "elevenchars", "a.b", "a/b"}) add_document(name, "a", "boot");
  for (const char* name : {"elevenchars", "a.b", "a/b", "missing", ""}) {
    EXPECT_THAT(try_index({.collection = name}).problem, Not(IsEmpty())) << name;
  }
  // An empty list is not the same as no list: it is a list that was given, and it is refused.
  for (const char* filters : {"nonesuch", "sw", ""}) {
    EXPECT_THAT(try_index({.collection = "bugs", .filters = filters}).problem,
                HasSubstr("filters"));
  }
  EXPECT_THAT(scratch.list("orvex"), IsEmpty());
}

TEST_F(Indexing, ARefusedNameIsToldTheRuleThatItBreaks) {
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {
      {"a b", "\"a b\" is not the name of a collection: a name has no blank."},
      {"\xC3\x9Cn\xC3\xAF",
       "\"\xC3\x9Cn\xC3\xAF\" is not the name of a collection: a name has only ASCII letters, "
       "digits and signs."},
      {"tab\there",
       "\"tab\there\" is not the name of a collection: a name has only ASCII "
       "letters, digits and signs."},
      {"elevenchars",
       "\"elevenchars\" is not the name of a collection: a name has at most 10 characters."},
      {"a.b", "\"a.b\" is not the name of a collection: a name has no dot."},
      {"a/b", "\"a/b\" is not the name of a collection: a name has no slash."},
      {"a\"b", "\"a\"b\" is not the name of a collection: a name has no double quote."},
      {"", "\"\" is not the name of a collection: a name has at least one character."},
      {"a b@node",
       "\"a b@node\" does not name a collection on a server, as \"notes@node\" does: "
       "a name has no blank."},
  };
  // None of these names has a directory of documents here, so the answer must come from the check
  // of the name itself.
  for (const auto& [name, problem] : cases) {
    EXPECT_EQ(try_index({.collection = name}).problem, problem) << name;
  }
  EXPECT_THAT(scratch.list("orvex"), IsEmpty());
}

TEST_F(Indexing, TheProgramNeedsOnlyItsHome) {
  // The path contains the "@" that marks a collection on a server, which must not make the job a
  // remote one. The link leads to the scratch directory itself.
  const std::string home = scratch.path("user@domain");
  std::filesystem::create_directory_symlink(".", home);
  const auto admin = [&](std::vector<std::string> arguments) {
    // "env -i" empties the environment, so whatever else the program needs it must derive from
    // AVERINHOME.
    arguments.insert(arguments.begin(),
                     {"env", "-i", "AVERINHOME=" + home, test::built("bin/averin-admin"), "index"});
    const auto result =
        platform::run_command({.arguments = arguments, .error = platform::null_device},
                              std::nullopt, platform::Output::captured);
    return std::to_string(result.exit_code().value_or(-1)) + ' ' + result.output;
  };
  scratch.write("text/fullmapfile",
                "Support:Problem Reports:bugs:document id:110:^Document ID:\n"
                "Support:Problem Reports:bugs:synopsis:128:^Synopsis:(.*)$0\n");
  add_document("bugs", "a", "Synopsis: panic\n");
  EXPECT_EQ(admin({"bugs"}), "0 bugs: 1 document in the index.\n");
  // The collection is new and no filter was named, so it got "ckv", which puts the Synopsis line
  // into field 128. The rebuild with "s" below must leave no trace of that field.
  EXPECT_EQ(postings("bugs").value().count("128 PANIC"), 1u);
  EXPECT_EQ(admin({"--rebuild", "bugs", "--filter", "s"}), "0 bugs: 1 document in the index.\n");
  EXPECT_EQ(postings("bugs").value().count("128 PANIC"), 0u);
  EXPECT_EQ(admin({"missing"}), "1 ");
  EXPECT_EQ(admin({"bugs", "--filter"}), "2 ");
}

TEST_F(Indexing, AJobOnAServerRunsThereAndTheProgramShowsItsMessages) {
  using namespace std::string_literals;
  const struct {
    const char* end_message;
    int exit_code;
    const char* last_line;
  } endings[] = {{"0009 00000000 00", 0, ".*  index job ended\n"},
                 {"000A 00000000 00 002A 001C 00C4", 1, ""}};
  for (const auto& [end_message, exit_code, last_line] : endings) {
    test::ScriptedPeer server;
    // Declared within the loop, since the digits are appended and must start from nothing for each
    // server.
    std::string handle;
    // The handle is known only once the client's packet has arrived, but the script is written
    // before the server starts. Hence each message is a function that is called when it is due and
    // reads the handle then.
    const auto message = [&handle](std::string rest) {
      return [&handle, rest] { return "0001" + handle + rest; };
    };
    server.login().find_collection("notes").take_packet([&](std::string_view values) {
      EXPECT_THAT(std::string(values), testing::StartsWith("\0\x24"s));
      // 40000000 and 08000000 are the request's defaults in hexadecimal, 1 << 30 for the word data
      // and 128 << 20 for the sort buffer.
      EXPECT_THAT(std::string(values),
                  HasSubstr(test::bytes_from_hex("'/far/notes.cfg' 00 'averin-admin' 00 40000000 "
                                                 "08000000 00002000 00000000")));
      // The last four bytes of the packet are the handle that the client chose; the server's
      // messages must carry it.
      for (const auto byte : bytes_of(values).last(4)) handle += hex_byte(byte);
    });
    server.send("0000 0000002A")
        .notify(message("0001 FFFFFFFF 00"))
        .notify(message("0003 00000005 'a' 00"))
        .notify(message(end_message))
        .start();
    const auto run = platform::run_command(
        {.arguments = {test::built("bin/averin-admin"), "index", "notes@127.0.0.1"},
         .error = platform::null_device,
         .environment = {"ZRNPATH=" + server.node_path(), "ORVPATH=" + test::built("orvex")}},
        std::nullopt, platform::Output::captured);
    EXPECT_EQ(run.exit_code(), exit_code);
    EXPECT_THAT(run.output, testing::MatchesRegex("averin-admin: comparing the catalog with the "
                                                  "documents\n"
                                                  "averin-admin: indexing a \\(5\\)\n"s +
                                                  last_line));
  }
  // The job belongs to the server, so nothing may be written on this side.
  EXPECT_THAT(scratch.list("orvex"), IsEmpty());
}

TEST_F(Indexing, AServerThatHangsUpDuringAJobEndsItWithoutRepeatingAMessage) {
  test::ScriptedPeer server;
  std::string handle;
  server.login().find_collection("notes").take_packet([&](std::string_view values) {
    for (const auto byte : bytes_of(values).last(4)) handle += hex_byte(byte);
  });
  server.send("0000 0000002A")
      .notify([&handle] { return "0001" + handle + "0003 00000005 'a' 00"; })
      .hang_up()
      .start();
  const auto errors = platform::create_afresh(scratch.path("errors"));
  const auto run = platform::run_command(
      {.arguments = {test::built("bin/averin-admin"), "index", "notes@127.0.0.1"},
       .error = errors.get(),
       .environment = {"ZRNPATH=" + server.node_path(), "ORVPATH=" + test::built("orvex")}},
      std::nullopt, platform::Output::captured);
  EXPECT_EQ(run.exit_code(), 1);
  // The one message that arrived before the connection closed is shown once, and the failure goes
  // to the error output.
  EXPECT_EQ(run.output, "averin-admin: indexing a (5)\n");
  EXPECT_EQ(scratch.read("errors"),
            "averin-admin: Cannot index notes@127.0.0.1: engine error 65: 127.0.0.1 closed the "
            "connection.\n");
}

TEST_F(Indexing, AFailedConnectionToAServerSaysWhatFailedAndWhere) {
  // The error of a job that could not start, as the program says it.
  const auto said = [&](const std::string& node, const std::string& node_path) {
    // Removes a ZRNPATH that the test's own environment may have, so that an empty node_path
    // really means that there is none.
    std::vector<std::string> arguments{"env", "-u", "ZRNPATH"};
    if (!node_path.empty()) arguments.push_back("ZRNPATH=" + node_path);
    arguments.insert(arguments.end(), {test::built("bin/averin-admin"), "index", "notes@" + node});
    const auto errors = platform::create_afresh(scratch.path("errors"));
    const auto run = platform::run_command({.arguments = arguments,
                                            .error = errors.get(),
                                            .environment = {"ORVPATH=" + test::built("orvex")}},
                                           std::nullopt, platform::Output::captured);
    EXPECT_EQ(run.exit_code(), 1) << node_path;
    const std::string text = scratch.read("errors");
    const std::string prefix = "averin-admin: Cannot index notes@" + node + ": ";
    // A text with another beginning is returned whole, so that the failed comparison shows it.
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
  };
  const struct {
    std::function<void(test::ScriptedPeer&)> script;
    std::string said;
  } peers[] = {
      {[](test::ScriptedPeer& peer) { peer.take_packet().hang_up(); },
       "engine error 65: 127.0.0.1 closed the connection.\n"},
      {[](test::ScriptedPeer& peer) { peer.take_packet().send_raw("'garbage, not a packet'"); },
       "engine error 65: 127.0.0.1 does not answer as an engine server does.\n"},
  };
  for (const auto& [script, expected] : peers) {
    test::ScriptedPeer server;
    script(server);
    server.start();
    EXPECT_EQ(said("127.0.0.1", server.node_path()), expected);
  }
  // No server is started for this case; the test counts on nothing listening on port 1.
  EXPECT_EQ(said("127.0.0.1", "127.0.0.1/tcp1"),
            "engine error 65: 127.0.0.1 refused the connection.\n");
  // The domain "invalid" is reserved and has no hosts, so the lookup fails on any network.
  EXPECT_EQ(said("nosuch.invalid", "nosuch.invalid/tcp1"),
            "engine error 65: nosuch.invalid is not a known host.\n");
  EXPECT_EQ(said("127.0.0.1", ""),
            "engine error 62: no engine server is asked, since there is no node path; set "
            "ZRNPATH to the servers' nodes, separated by ';', as in ZRNPATH=127.0.0.1 or, with a "
            "port, ZRNPATH=127.0.0.1/tcpPORT.\n");
}

}  // namespace
}  // namespace admin
