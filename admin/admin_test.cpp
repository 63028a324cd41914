/*
 * Runs the built averin-admin program as a child process and checks its exit status, its output,
 * its messages and the files it leaves. Each test gets a scratch directory, and the fixture names
 * it in AVERINHOME, which the child inherits and which the account functions called in the test's
 * own process go by as well. A test typically writes a map and some documents there, runs a verb,
 * changes or damages something, and runs the verb again. Standard error goes through the scratch
 * file "said" where its wording matters. Tests that need another user or a private mount skip
 * themselves where the process cannot have one.
 */
#include <fcntl.h>
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "server/databases/accounts.h"
#include "server/databases/tar_index.h"
#include "tests/support/scratch.h"
#include "tests/support/terminal.h"

namespace {

using server::Answer;
using testing::HasSubstr;

class Admin : public testing::Test {
 protected:
  Admin() { home.make_directory("text"); }

  // Gives the exit status and standard output; it sets no place for standard error, so a test that
  // compares messages has to open a file for them itself. The arguments are taken by value because
  // the program's path is put in front of them.
  static platform::CommandResult admin(std::vector<std::string> arguments,
                                       std::string_view input = "") {
    arguments.insert(arguments.begin(), test::built("bin/averin-admin"));
    return platform::run_command({.arguments = arguments}, input, platform::Output::captured);
  }

  // Runs "index --rebuild"; its exit status and standard error.
  std::pair<int, std::string> rebuilt(const std::string& collection) const {
    // O_TRUNC clears what the run before said, since several tests call this again and again and
    // compare the whole text.
    const auto error = platform::open_file(home.path("said"), O_WRONLY | O_CREAT | O_TRUNC);
    const auto result = platform::run_command(
        {.arguments = {test::built("bin/averin-admin"), "index", "--rebuild", collection},
         .error = error.get()},
        std::nullopt, platform::Output::captured);
    // A child that gives no exit code yields -1, which matches none of the expected statuses. The
    // file is read after the command has ended, so the messages are complete.
    return std::pair(result.exit_code().value_or(-1), home.read("said"));
  }

  // Runs "index" as the other user, with standard error in the file "said".
  platform::CommandResult indexed_by(const test::OtherUser& user,
                                     const std::string& collection) const {
    // The prefix is the command that switches the user, so the program and its arguments follow
    // it. AVERINHOME is not in the list below but still reaches the child: these entries are added
    // to the inherited environment. HOME is set to a directory that was handed to that user, since
    // a HOME closed to it would put a denied access into the log.
    std::vector<std::string> arguments = user.prefix;
    arguments.insert(arguments.end(), {test::built("bin/averin-admin"), "index", collection});
    const auto error = platform::open_file(home.path("said"), O_WRONLY | O_CREAT | O_TRUNC);
    return platform::run_command(
        {.arguments = arguments,
         .error = error.get(),
         .environment = {"ORVPATH=" + test::built("orvex"), "HOME=" + home.path()}},
        std::nullopt, platform::Output::captured);
  }

  // The two files joined stand for the index as built, so equal strings from two rebuilds mean
  // that a change of the map had no effect on it.
  std::string index_files_of(const std::string& collection) const {
    return home.read("orvex/" + collection + ".dct") + home.read("orvex/" + collection + ".ref");
  }

  static inline const std::string good_map =
      "# dataset:full name:collection:label:zone:pattern\n"
      "Support:Notes:notes:document id:110:^Document ID:\n"
      "Support:Notes:notes:synopsis:128:^Synopsis: (.*)$0\n"
      "Support:Notes:notes:date:31:\n";

  // Has to stay above the variable: members are initialised in the order they are declared, and
  // the variable takes its value from this directory's path. On the way out the variable goes
  // first, while the directory still exists.
  test::ScratchDirectory home;
  test::ScopedVariable variable{"AVERINHOME", home.path()};
};

TEST_F(Admin, ExplainsItselfAndRefusesNonsense) {
  const auto help = admin({"--help"});
  EXPECT_EQ(help.exit_code(), 0);
  EXPECT_THAT(help.output, AllOf(HasSubstr("archive COLLECTION"), HasSubstr("passwd LOGIN")));
  EXPECT_THAT(admin({"passwd", "--help"}).output, HasSubstr("passwd LOGIN"));
  // Status 2 stands for a command line that lacks a verb or its argument, and 1 for a well-formed
  // one that could not be carried out.
  EXPECT_EQ(admin({}).exit_code(), 2);
  EXPECT_EQ(admin({"archive"}).exit_code(), 2);
  EXPECT_EQ(admin({"archive", "absent"}).exit_code(), 1);
  // Three refusals by passwd: a login of 12 characters, an empty password line, and 46 characters
  // of password without a line end.
  EXPECT_EQ(admin({"passwd", "twelve-chars"}, "secret\n").exit_code(), 1);
  EXPECT_EQ(admin({"passwd", "ann"}, "\n").exit_code(), 1);
  EXPECT_EQ(admin({"passwd", "ann"}, std::string(46, 'x')).exit_code(), 1);
  // The refused passwd runs above must leave no file behind, not even an empty one.
  EXPECT_THAT(home.list("text"), testing::IsEmpty());
}

TEST_F(Admin, ArchiveBuildsTheMemberIndex) {
  home.write("data/c/one", "text");
  // tar runs inside data so that the member is called "c/one", the COLLECTION/DOCUMENT form that
  // the index is looked up by.
  platform::run_command(
      {.arguments = {"tar", "cf", "c.tar", "c/one"}, .directory = home.path("data")});
  // The line gives the member, where its content begins and how long it is: the tar header takes
  // the first 512 bytes, and "text" has 4.
  EXPECT_EQ(admin({"archive", "c"}).output, "c/one 512 4\n");
  EXPECT_TRUE(server::findXtar(home.path("data/c.tar"), "c/one"));

  home.write("data/c.tar", "no archive");
  EXPECT_EQ(admin({"archive", "c"}).exit_code(), 1);
}

TEST_F(Admin, ArchiveIndexesACutArchiveUpToTheCutAndSaysSo) {
  home.write("data/c/one", "text");
  home.write("data/c/two", std::string(2000, '2'));
  platform::run_command(
      {.arguments = {"tar", "cf", "c.tar", "c/one", "c/two"}, .directory = home.path("data")});
  // The cut falls inside the second member. c/one has its header at 0 and its padded content up to
  // 1024; the header of c/two ends at 1536 and its 2000 bytes would run to 3536, so at 3000 bytes
  // c/one is whole and c/two is not.
  std::filesystem::resize_file(home.path("data/c.tar"), 3000);
  const auto errors = platform::open_file(home.path("errors"), O_WRONLY | O_CREAT);
  const auto result = platform::run_command(
      {.arguments = {test::built("bin/averin-admin"), "archive", "c"}, .error = errors.get()},
      std::nullopt, platform::Output::captured);
  // A cut archive still counts as success, because the members before the cut can be served; the
  // message on standard error is what tells of the loss.
  EXPECT_EQ(result.exit_code(), 0);
  EXPECT_EQ(result.output, "c/one 512 4\n");
  EXPECT_EQ(home.read("errors"), "averin-admin: " + home.path("data/c.tar") +
                                     " ends inside a member; the members before it are indexed.\n");
  EXPECT_TRUE(server::findXtar(home.path("data/c.tar"), "c/one"));
  EXPECT_FALSE(server::findXtar(home.path("data/c.tar"), "c/two"));
}

TEST_F(Admin, IndexTellsHowManyFilesItLeftOutAndWhere) {
  // Gives just what the job said on standard error. An empty string, as in the first call, means
  // that nothing was left out.
  const auto index = [&] {
    const auto error = platform::open_file(home.path("said"), O_WRONLY | O_CREAT | O_TRUNC);
    platform::run_command({.arguments = {test::built("bin/averin-admin"), "index", "notes"},
                           .error = error.get(),
                           .environment = {"ORVPATH=" + test::built("orvex")}},
                          std::nullopt, platform::Output::captured);
    return home.read("said");
  };
  home.write("text/fullmapfile", good_map);
  home.write("data/notes/kept", "boot");
  // The name of 250 characters is within the limit by itself and exceeds it with the directories
  // in front of it. The nested directory has 120 + 1 + 140 = 261 characters below the collection
  // alone, while "b" beside it stays short enough to be kept.
  EXPECT_EQ(index(), "");
  // One directory, and one file beside a file that is kept.
  home.write("data/notes/" + std::string(120, 'd') + '/' + std::string(140, 'e') + "/a", "boot");
  home.write("data/notes/" + std::string(120, 'd') + "/b", "boot");
  home.write("data/notes/" + std::string(250, 'f'), "boot");
  const std::string log = home.path("orvex/notes.log");
  // The second run finds nothing changed and must still say the same: what is left out is reported
  // by each job, not just by the one that first meets it.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(index(),
              "averin-admin: notes: 2 files were left out, since their paths are longer "
              "than 255 characters; " +
                  log + " names them.\n");
  }
  EXPECT_THAT(home.read("orvex/notes.log"),
              AllOf(HasSubstr(std::string(140, 'e')), HasSubstr(std::string(250, 'f'))));
  // With one of the two gone, the message has to change to the singular in noun, verb and pronoun.
  std::filesystem::remove(home.path("data/notes/" + std::string(250, 'f')));
  EXPECT_THAT(index(), HasSubstr(": 1 file was left out, since its path is longer"));
}

TEST_F(Admin, IndexTellsWhatItsUserMayNotReadAndWhere) {
  home.write("text/fullmapfile", good_map);
  home.write("data/notes/kept", "boot");
  const std::string secret = home.write("data/notes/secret", "boot");
  const std::string closed = home.path("data/notes/closed");
  home.write("data/notes/closed/inside", "boot");
  // Without any permission bits even the owner is refused, so the outcome does not depend on whom
  // the files belong to after the handover below.
  std::filesystem::permissions(secret, std::filesystem::perms::none);
  std::filesystem::permissions(closed, std::filesystem::perms::none);
  const auto user = test::hand_to_another_user(home.path());
  if (user.prefix.empty()) GTEST_SKIP() << user.unavailable;

  const std::string log = home.path("orvex/notes.log");
  for (int run = 0; run < 2; ++run) {
    const auto result = indexed_by(user, "notes");
    EXPECT_EQ(result.exit_code(), 0);
    // The closed directory counts as one of the two left out, and the document inside it is not
    // counted, as the job cannot see it. That leaves "kept" as the one document.
    EXPECT_EQ(result.output, "notes: 1 document in the index.\n");
    EXPECT_EQ(home.read("said"),
              "averin-admin: notes: 2 files or directories were left out, since this user may not "
              "read them; " +
                  log + " names them.\n");
  }
  const std::string left_out =
      "averin-admin: collection notes: left out, since this user may not "
      "read it: ";
  EXPECT_THAT(home.read("orvex/notes.log"),
              AllOf(HasSubstr(left_out + closed + "\n"), HasSubstr(left_out + secret + "\n")));
}

// A document that was indexed, and has changed since into one that this user may not read, waits
// for a later job.
TEST_F(Admin, IndexLogNamesTheDocumentThatWaitsAndCountsOneAsOne) {
  home.write("text/fullmapfile", good_map);
  home.write("data/notes/kept", "boot");
  const std::string secret = home.write("data/notes/secret", "disk");
  const auto user = test::hand_to_another_user(home.path());
  if (user.prefix.empty()) GTEST_SKIP() << user.unavailable;
  // The first job has to succeed while the document is still readable, so that the second one
  // meets a document that the index already holds.
  ASSERT_EQ(indexed_by(user, "notes").exit_code(), 0);
  // Both texts grow, so both documents are due again; one can be read by the second job and the
  // other cannot.
  home.write("data/notes/kept", "boot again");
  home.write("data/notes/secret", "disk again");
  // Root becomes the owner and the mode then lets just the owner read, which shuts the other user
  // out. Giving a file to root takes privilege, so this is asserted rather than assumed.
  ASSERT_EQ(::chown(secret.c_str(), 0, 0), 0);
  std::filesystem::permissions(secret, std::filesystem::perms::owner_read);
  ASSERT_EQ(indexed_by(user, "notes").exit_code(), 0);

  const std::string log = home.read("orvex/notes.log");
  const std::string forbidden = "averin-admin: no permission to read " + secret + " ckv (3)\n";
  // Once as the words are read, and once as the new index takes the place of the old.
  std::size_t named = 0;
  // Starting again one character after each match counts the occurrences; the loop ends when find
  // gives npos.
  for (std::size_t at = log.find(forbidden); at != log.npos; at = log.find(forbidden, at + 1))
    ++named;
  EXPECT_EQ(named, 2U) << log;
  EXPECT_THAT(log, Not(HasSubstr("\"\"")));
  // In the second job "kept" is the document indexed and "secret" the one skipped. The line breaks
  // around each phrase keep "1 document" from matching inside a larger number.
  EXPECT_THAT(log, AllOf(HasSubstr("\n1 document indexed\n"), HasSubstr("\n1 document skipped\n"),
                         HasSubstr("\n2 documents indexed\n")));
}

TEST_F(Admin, IndexLogSaysWhatAccessWasDeniedTo) {
  home.write("data/notes/kept", "boot");
  const std::string closed = home.make_directory("closed");
  std::filesystem::permissions(closed, std::filesystem::perms::none);
  const auto user = test::hand_to_another_user(home.path());
  if (user.prefix.empty()) GTEST_SKIP() << user.unavailable;
  std::vector<std::string> arguments = user.prefix;
  // The command is put together here instead of by indexed_by, because HOME must be the closed
  // directory. The collection still lies under the fixture's AVERINHOME, so the log is written
  // where the test can read it.
  arguments.insert(arguments.end(), {test::built("bin/averin-admin"), "index", "notes"});
  const auto result =
      platform::run_command({.arguments = arguments,
                             .error = platform::null_device,
                             .environment = {"ORVPATH=" + test::built("orvex"), "HOME=" + closed}},
                            std::nullopt, platform::Output::captured);
  // A settings file that cannot be reached under HOME does not fail the job; the log is where it
  // shows.
  EXPECT_EQ(result.exit_code(), 0);
  EXPECT_THAT(home.read("orvex/notes.log"),
              HasSubstr(": access to " + closed + "/orvex/orvex.zrc was denied\n"));
}

TEST_F(Admin, IndexSaysThatItsUserMayNotReachTheCollection) {
  const std::string inside = home.path("closed/home");
  home.write("closed/home/data/notes/kept", "boot");
  const auto user = test::hand_to_another_user(home.path());
  if (user.prefix.empty()) GTEST_SKIP() << user.unavailable;
  // Without search permission on "closed", nothing below it can be reached, although the
  // directories further down keep their own modes. The AVERINHOME passed to the child takes the
  // place of the fixture's.
  std::filesystem::permissions(home.path("closed"), std::filesystem::perms::none);
  std::vector<std::string> arguments = user.prefix;
  arguments.insert(arguments.end(), {test::built("bin/averin-admin"), "index", "notes"});
  const auto error = platform::open_file(home.path("said"), O_WRONLY | O_CREAT | O_TRUNC);
  const auto result = platform::run_command(
      {.arguments = arguments,
       .error = error.get(),
       .environment = {"ORVPATH=" + test::built("orvex"), "AVERINHOME=" + inside}},
      std::nullopt, platform::Output::captured);
  EXPECT_EQ(result.exit_code(), 1);
  EXPECT_EQ(home.read("said"), "averin-admin: Cannot reach the directory " + inside +
                                   "/data/notes: permission was denied.\n");
}

// Each refusal names what could not be done, and to which path.
TEST_F(Admin, IndexNamesWhatItsUserMayNotReadOrWrite) {
  home.write("text/fullmapfile", good_map);
  home.write("data/notes/kept", "boot");
  home.write("data/locked/kept", "boot");
  const auto user = test::hand_to_another_user(home.path());
  if (user.prefix.empty()) GTEST_SKIP() << user.unavailable;
  // An ASSERT in a lambda leaves the lambda alone, not the test, and needs a function that returns
  // nothing. If chown fails the test is marked as failed and goes on.
  const auto give_to_root = [](const std::string& path) {
    ASSERT_TRUE(
        platform::run_command({.arguments = {"chown", "-R", "root:root", path}}).succeeded());
  };
  const auto index = [&](const std::string& collection) {
    const auto result = indexed_by(user, collection);
    return std::pair(result.exit_code().value_or(-1), home.read("said"));
  };
  give_to_root(home.path("data/locked"));
  // Owned by root with access for the owner alone, the directory can be found by the other user
  // but not listed, which is a different message from one that cannot be reached.
  std::filesystem::permissions(home.path("data/locked"), std::filesystem::perms::owner_all);
  EXPECT_EQ(index("locked"),
            std::pair(1, "averin-admin: Cannot list the directory " + home.path("data/locked") +
                             ": this user may not read it.\n"));

  // This job creates the engine's files as the other user. Handing the whole directory to root
  // afterwards makes the next job stop at opening notes.cat.
  ASSERT_EQ(index("notes").first, 0);
  give_to_root(home.path("orvex"));
  EXPECT_EQ(index("notes"), std::pair(1,
                                      "averin-admin: Cannot open the collection notes: this user "
                                      "may not write " +
                                          home.path("orvex/notes.cat") + ".\n"));
  // The files go back to an unprivileged owner while the directory that holds them stays root's.
  // The job now gets past opening the collection and fails later, when it needs to write in the
  // directory, so the message names the directory and the log.
  ASSERT_TRUE(platform::run_command(
                  {.arguments = {"chown", "-R", "nobody:nogroup", home.path("orvex/notes.cat"),
                                 home.path("orvex/notes.cix"), home.path("orvex/notes.dct"),
                                 home.path("orvex/notes.ref"), home.path("orvex/notes.log")}})
                  .succeeded());
  // A new document gives the job something to write; the collection was up to date until now.
  home.write("data/notes/new", "disk");
  EXPECT_EQ(index("notes"),
            std::pair(1, "averin-admin: Cannot index notes: this user may not write " +
                             home.path("orvex") + ". See " + home.path("orvex/notes.log") + ".\n"));
}

TEST_F(Admin, IndexNamesTheReadOnlyFileSystemThatHoldsTheCollection) {
  // A file system of its own, in a mount namespace of its own, that is made read-only after the
  // first job.
  const std::string mounted = home.make_directory("mounted");
  // The shell gets "sh" as $0, the mount point as $1 and the program as $2. With set -e a step
  // that fails ends the script, so the last command runs only on a file system that was prepared
  // in full. The first job must come before the remount, since it creates the catalog that the
  // second one fails to open.
  const std::string script = R"(
    set -e
    mount -t tmpfs tmpfs "$1"
    mkdir -p "$1/home/data/notes"
    echo boot >"$1/home/data/notes/kept"
    "$2" index notes >/dev/null
    echo disk >"$1/home/data/notes/new"
    mount -o remount,bind,ro "$1"
    exec "$2" index notes 2>&1
  )";
  const std::vector<std::string> private_mounts{"unshare", "--mount", "--propagation", "private"};
  // Tries the same kind of mount beforehand in a namespace that vanishes with the command, so that
  // a lack of privilege skips the test instead of failing it.
  std::vector<std::string> check = private_mounts;
  check.insert(check.end(), {"mount", "-t", "tmpfs", "tmpfs", mounted});
  if (!platform::run_command({.arguments = check, .error = platform::null_device}).succeeded())
    GTEST_SKIP() << "this process may not mount a file system of its own";
  std::vector<std::string> arguments = private_mounts;
  arguments.insert(arguments.end(),
                   {"sh", "-c", script, "sh", mounted, test::built("bin/averin-admin")});
  const auto result = platform::run_command(
      {.arguments = arguments,
       .environment = {"ORVPATH=" + test::built("orvex"), "AVERINHOME=" + mounted + "/home"}},
      std::nullopt, platform::Output::captured);
  EXPECT_EQ(result.exit_code(), 1);
  EXPECT_EQ(result.output, "averin-admin: Cannot open the collection notes: the file system at " +
                               mounted + " is read-only.\n");
}

TEST_F(Admin, IndexNamesTheMapsBadLinesAndReadsTheGoodOnesAsBefore) {
  home.write("data/notes/one", "Document ID: 7\nSynopsis: boot disk\nStatus: open\nbody text\n");
  home.write("text/fullmapfile", good_map);
  ASSERT_EQ(rebuilt("notes"), std::pair(0, std::string()));
  // What the good map gives by itself; each bad line below must leave exactly these bytes.
  const std::string index_files = index_files_of("notes");

  const std::string map = home.path("text/fullmapfile");
  const std::string no_dataset = "\naverin-admin: rpc.averind offers no dataset at all while " +
                                 map + " holds a line that cannot be used.\n";
  // Each line is paired with the start of its message. Two cases test the quoting: an escape
  // character is shown as the four characters \x1b and does not reach the terminal, and a pattern
  // of over 5 MiB is cut to its first 77 characters and three dots.
  const struct {
    std::string line;
    std::string said;
  } cases[] = {
      {"Support:Notes:notes:status", "fields are missing"},
      {"Support:Notes:notes:status:99999:.", "the zone number \"99999\" is not 0 or a number"},
      {"Support:Notes:notes:status:-5:.", "the zone number \"-5\""},
      {"Support:Notes:notes:status:abc:.", "the zone number \"abc\""},
      {"Support:Notes:notes:status:128x:.", "the zone number \"128x\""},
      {"Support:Notes:notes:status:4\x1b[2J1:.", R"(the zone number "4\x1b[2J1")"},
      {"Support:Notes:notes:status:140:^([a-z", "the pattern \"^([a-z\" is malformed"},
      {"Support:Notes:notes:status:140:((($0", "the pattern \"((($0\" is malformed"},
      {std::string("Support:Notes:notes:sta\0tus:140:^S", 35), "the field label holds a NUL byte"},
      {"Support:Notes:notes:status:140:(" + std::string(5 << 20, 's'),
       "the pattern \"(" + std::string(76, 's') + "...\" is malformed\n"},
  };
  for (const auto& [line, said] : cases) {
    home.write("text/fullmapfile", good_map + line + "\n");
    const auto [status, errors] = rebuilt("notes");
    // The status is 1 although the index is made, because a line for this very collection had to
    // be passed over.
    EXPECT_EQ(status, 1) << said;
    EXPECT_THAT(errors, testing::StartsWith("averin-admin: " + map + ":5: " + said)) << said;
    EXPECT_THAT(errors, HasSubstr(no_dataset)) << said;
    EXPECT_THAT(errors,
                testing::EndsWith("\naverin-admin: notes was indexed without the lines of " + map +
                                  " named above.\n"))
        << said;
    // One line for the fault, one on what the server offers and one on the index made without the
    // line: a bad line is reported once, however long or odd its content is.
    EXPECT_EQ(std::ranges::count(errors, '\n'), 3) << said;
    EXPECT_EQ(index_files_of("notes"), index_files) << said;
  }
  // Another collection's bad line is named, but is no fault of this one.
  for (const std::string line :
       {"Support:Bugs:bugs:status:abc:.", "Support:Eleven:elevenchars:date:31:"}) {
    // The status stays 0 here, and the message ends with the one on the server, without the
    // sentence that says notes was indexed without some lines.
    home.write("text/fullmapfile", good_map + line + "\n");
    const auto [status, errors] = rebuilt("notes");
    EXPECT_EQ(status, 0) << line;
    EXPECT_THAT(errors, testing::StartsWith("averin-admin: " + map + ":5: ")) << line;
    EXPECT_THAT(errors, testing::EndsWith(no_dataset)) << line;
  }
  // The loop leaves its last map in place, so this rebuild meets "elevenchars" again, whose 11
  // characters are one over the limit.
  EXPECT_THAT(rebuilt("notes").second, HasSubstr(":5: \"elevenchars\" is not the name of a "
                                                 "collection: a name has at most 10 characters"));
}

TEST_F(Admin, IndexTakesCrlfLineEndsAndARepeatedLineAsTheyAre) {
  home.write("data/notes/one", "Document ID: 7\nSynopsis: boot disk\nStatus: open\nbody text\n");
  home.write("text/fullmapfile", good_map);
  ASSERT_EQ(rebuilt("notes"), std::pair(0, std::string()));
  const std::string index_files = index_files_of("notes");

  std::string crlf;
  // Each line loses its own line end before the new one is added, so the text differs from the
  // good map in nothing but "\r\n".
  for (const std::string_view line : platform::lines_of(good_map))
    crlf += std::string(platform::without_newline(line)) + "\r\n";
  home.write("text/fullmapfile", crlf);
  EXPECT_EQ(rebuilt("notes"), std::pair(0, std::string()));
  EXPECT_EQ(index_files_of("notes"), index_files);

  home.write("text/fullmapfile", good_map + "Support:Notes:notes:date:31:\n");
  // A repeated line is a warning and leaves the status at 0, unlike the faults that make a line
  // unusable. It is named by its own number, 5, and by that of the line it repeats, 4.
  EXPECT_EQ(rebuilt("notes"), std::pair(0, "averin-admin: " + home.path("text/fullmapfile") +
                                               ":5: warning: it repeats line 4\n"));
  EXPECT_EQ(index_files_of("notes"), index_files);
}

TEST_F(Admin, IndexSaysWhatTheServerWillNotOffer) {
  home.write("data/bugs/one", "boot");
  const std::string map = home.path("text/fullmapfile");
  // A missing map does not stop the job: the collection is indexed, and the message says why the
  // server will not offer it. With a map that lacks the collection, the reason changes and the
  // status does not.
  EXPECT_EQ(
      rebuilt("bugs"),
      std::pair(0, "averin-admin: bugs is not offered by rpc.averind: there is no " + map + ".\n"));
  home.write("text/fullmapfile", good_map);
  EXPECT_EQ(rebuilt("bugs"), std::pair(0, "averin-admin: bugs is not offered by rpc.averind: " +
                                              map + " has no line for it.\n"));
}

// The root record alone keeps the filter list; a guess would catalogue every document again under
// the filters guessed.
TEST_F(Admin, IndexAsksForTheFiltersWhenTheRecordThatKeepsThemIsDamaged) {
  home.write("text/fullmapfile", good_map);
  for (const char* name : {"one", "two"}) home.write(std::string("data/notes/") + name, "boot");
  ASSERT_EQ(admin({"index", "--filter", "s", "notes"}).exit_code(), 0);
  // The first slot of record 1, the root, now lies past the end of the catalog.
  constexpr std::size_t root_slot = 8;
  std::string index = home.read("orvex/notes.cix");
  // The explicit length of 4 keeps the two leading NUL bytes, at which a plain literal would end.
  // Replacing four bytes by four leaves the rest of the file where it was.
  index.replace(root_slot, 4, std::string("\0\0\x77\x77", 4));
  home.write("orvex/notes.cix", index);

  EXPECT_EQ(admin({"index", "notes"}).exit_code(), 1);
  const auto [status, said] = rebuilt("notes");
  EXPECT_EQ(status, 1);
  EXPECT_THAT(said, HasSubstr("keeps its filters is damaged, which needs --rebuild --filter"));
  const std::string both = "notes: 2 documents in the index.\n";
  // Told the filters, the rebuild works, and a count of 2 shows that no document was catalogued
  // twice. The plain job after it succeeds because the list is on record again.
  EXPECT_EQ(admin({"index", "--rebuild", "--filter", "s", "notes"}).output, both);
  EXPECT_EQ(admin({"index", "notes"}).output, both);
}

// A root whose status is one that a writer leaves for a document, or for a record on its way out,
// is passed over as one, and the catalog seems to have none; a new one would catalogue every
// document again.
TEST_F(Admin, IndexAsksForTheFiltersWhenTheRootHasNoRootsStatus) {
  constexpr std::size_t root_status = 14;
  // The lengths are given because each value begins with a NUL byte, which would otherwise end the
  // string at once.
  const std::string statuses[] = {{"\0\x02", 2}, {"\0\0", 2}, {"\0\x21", 2}, {"\0\x28", 2}};
  home.write("text/fullmapfile", good_map);
  for (const char* name : {"one", "two"}) home.write(std::string("data/notes/") + name, "boot");
  const std::string both = "notes: 2 documents in the index.\n";
  for (const std::string& status : statuses) {
    // Every status is tried on a catalog made afresh, so that no round inherits the repair of the
    // one before.
    std::filesystem::remove_all(home.path("orvex"));
    ASSERT_EQ(admin({"index", "--filter", "s", "notes"}).output, both);
    std::string index = home.read("orvex/notes.cix");
    index.replace(root_status, status.size(), status);
    home.write("orvex/notes.cix", index);
    // A changed document gives the next job a reason to catalogue something, which it must refuse
    // to do without the filters.
    home.write("data/notes/two", "boot disk");

    EXPECT_EQ(admin({"index", "notes"}).exit_code(), 1) << testing::PrintToString(status);
    const auto [code, said] = rebuilt("notes");
    EXPECT_EQ(code, 1);
    EXPECT_THAT(said, HasSubstr("keeps its filters is damaged, which needs --rebuild --filter"));
    EXPECT_EQ(admin({"index", "--rebuild", "--filter", "s", "notes"}).output, both);
    EXPECT_EQ(admin({"index", "notes"}).output, both);
  }
}

// Only a rebuild that is told the filters can begin a catalog anew: each document is catalogued
// under them.
TEST_F(Admin, IndexBeginsACatalogThatCannotBeOpenedAnewOnlyWhenToldTheFilters) {
  const std::string index = "orvex/notes.cix";
  const struct {
    std::size_t kept;  ///< Of the catalog index; none: it is removed.
    std::string_view state;
  } damages[] = {{0, "damaged"}, {1, "damaged"}, {std::string::npos, "missing"}};
  home.write("text/fullmapfile", good_map);
  for (const char* name : {"one", "two"}) home.write(std::string("data/notes/") + name, "boot");
  const std::string both = "notes: 2 documents in the index.\n";
  for (const auto& [kept, state] : damages) {
    // This also clears the files set aside in the round before; otherwise the check below that a
    // refusal sets nothing aside would find them.
    std::filesystem::remove_all(home.path("orvex"));
    ASSERT_EQ(admin({"index", "--filter", "s", "notes"}).output, both);
    if (kept == std::string::npos) {
      std::filesystem::remove(home.path(index));
    } else {
      std::filesystem::resize_file(home.path(index), kept);
    }
    const std::string refusal =
        "averin-admin: Cannot open the collection notes: " + home.path(index) + " is " +
        std::string(state) +
        ", which needs --rebuild --filter with the filters that it is "
        "read through.\n";
    EXPECT_EQ(rebuilt("notes"), std::pair(1, refusal)) << kept;
    EXPECT_EQ(admin({"index", "notes"}).exit_code(), 1);
    // A refusal leaves the catalog under its own name; it is moved aside once the filters are
    // given.
    EXPECT_FALSE(home.has("orvex/notes.cat.damaged"));

    // Run by hand because both results are needed: rebuilt() passes no filters and admin() does
    // not keep the messages.
    const auto error = platform::open_file(home.path("said"), O_WRONLY | O_CREAT | O_TRUNC);
    const auto made = platform::run_command({.arguments = {test::built("bin/averin-admin"), "index",
                                                           "--rebuild", "--filter", "s", "notes"},
                                             .error = error.get()},
                                            std::nullopt, platform::Output::captured);
    EXPECT_EQ(made.output, both);
    EXPECT_THAT(home.read("said"),
                HasSubstr("the catalog could not be opened and was begun anew; " +
                          home.path("orvex/notes.cat") + " is now " +
                          home.path("orvex/notes.cat.damaged") + ".\n"));
    // The catalog index is set aside if there was one, even an empty one of 0 bytes; in the round
    // that removed it there is nothing to move.
    EXPECT_EQ(home.has("orvex/notes.cix.damaged"), kept != std::string::npos);
    EXPECT_EQ(admin({"index", "notes"}).output, both);
  }
}

TEST_F(Admin, IndexSaysThatACollectionWithoutDocumentsCannotBeSearched) {
  home.write("text/fullmapfile", good_map);
  home.make_directory("data/notes");
  const std::string unsearchable =
      "averin-admin: notes cannot be searched until it holds a document; until then a search "
      "that names it finds nothing, in any collection.\n";
  EXPECT_EQ(rebuilt("notes"), std::pair(0, unsearchable));
  EXPECT_EQ(admin({"index", "notes"}).output, "notes: 0 documents in the index.\n");

  home.write("data/notes/one", "boot");
  EXPECT_EQ(rebuilt("notes"), std::pair(0, std::string()));
  // Removing the last document brings the message back, so it depends on what the collection holds
  // now and not on whether it was ever indexed.
  std::filesystem::remove(home.path("data/notes/one"));
  EXPECT_EQ(rebuilt("notes"), std::pair(0, unsearchable));
}

TEST_F(Admin, IndexSaysThatSectionsOfHtmlNeedTheFiltersThatReadThem) {
  home.write("text/fullmapfile", good_map);
  home.write("data/notes/page.html", "<html><h1>Boot</h1>boot disk</html>\n");
  const std::string reads_nothing =
      "averin-admin: notes cannot be searched: its filter list \"chtml\" reads nothing, since "
      "chtml needs !LIST, the filters that read each section, as in \"chtml!t/@\"; index it again "
      "with --rebuild and --filter with such a list.\n";
  // The second round names no filters and gets the same message, since the job goes by the list
  // kept from the first. Neither round fails.
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {"index", "--filter", "chtml", "notes"}, {"index", "notes"}}) {
    const auto error = platform::open_file(home.path("said"), O_WRONLY | O_CREAT | O_TRUNC);
    arguments.insert(arguments.begin(), test::built("bin/averin-admin"));
    const auto result = platform::run_command({.arguments = arguments, .error = error.get()},
                                              std::nullopt, platform::Output::captured);
    EXPECT_EQ(result.exit_code(), 0);
    EXPECT_EQ(home.read("said"), reads_nothing);
  }
  EXPECT_EQ(admin({"index", "--rebuild", "--filter", "chtml!t/@", "notes"}).output,
            "notes: 1 document in the index.\n");
}

TEST_F(Admin, IndexSaysWhatIsWrongWithTheStopList) {
  home.write("text/fullmapfile", good_map);
  home.write("data/notes/one", "boot disk");
  ASSERT_EQ(rebuilt("notes"), std::pair(0, std::string()));
  // The first rebuild has created notes.cfg, so the setting is added to what it holds. The list it
  // names does not exist yet, which is the first fault tested.
  home.write("orvex/notes.cfg", home.read("orvex/notes.cfg") + "STP=notes.stp\n");
  const std::string list = home.path("orvex/notes.stp");
  const std::string see = " See " + home.path("orvex/notes.log") + ".\n";
  const auto words = [](int count) {
    std::string text;
    for (int word = 0; word < count; ++word) text += "w" + std::to_string(word) + '\n';
    return text;
  };
  EXPECT_EQ(
      rebuilt("notes"),
      std::pair(1, "averin-admin: Cannot index notes: there is no stop list " + list + '.' + see));
  // One word over the limit is refused, and the 1024 further down are exactly at it and accepted.
  // The words differ from each other, so the count cannot shrink through repeats.
  home.write("orvex/notes.stp", words(1025));
  EXPECT_EQ(rebuilt("notes"), std::pair(1, "averin-admin: Cannot index notes: the stop list " +
                                               list + " has more than 1024 words." + see));
  home.write("orvex/notes.stp", words(1024));
  EXPECT_EQ(rebuilt("notes"), std::pair(0, std::string()));
}

TEST_F(Admin, PasswdCreatesAnAccountThenChangesOnlyItsPassword) {
  ASSERT_EQ(admin({"passwd", "ann"}, "first\n").exit_code(), 0);
  EXPECT_EQ(server::verify_login("ann", "first"), Answer::yes);
  ASSERT_EQ(admin({"passwd", "ann"}, "second").exit_code(), 0);
  EXPECT_EQ(server::verify_login("ann", "first"), Answer::wrong_password);
  EXPECT_EQ(server::verify_login("ann", "second"), Answer::yes);
  // Two logins succeeded, one with each password, and the refused one in between was not counted.
  // The count also shows that the second passwd kept the account's record instead of starting a
  // new one.
  EXPECT_EQ(server::fetch_login("ann")->login_count, 2);
}

TEST_F(Admin, PasswdDoesNotEchoOnATerminal) {
  test::Terminal terminal;
  const auto child =
      platform::start_child({.arguments = {test::built("bin/averin-admin"), "passwd", "ann"},
                             .input = terminal.program_side(),
                             .error = terminal.program_side()});
  // Waiting for the prompt matters: text typed before the program has turned echo off would be
  // shown by the terminal and fail the test.
  ASSERT_TRUE(terminal.shows("password: "));
  terminal.type("secret\n");
  EXPECT_EQ(platform::wait_for_child(child.value()), 0);
  // Typed after the program has ended, this must appear, which proves that echo was turned on
  // again. It also makes sure that the screen has been read past the moment of the password before
  // "secret" is looked for.
  terminal.type("echoed again\n");
  ASSERT_TRUE(terminal.shows("echoed again"));
  EXPECT_THAT(terminal.screen(), Not(HasSubstr("secret")));
  EXPECT_EQ(server::verify_login_noupdate("ann", "secret"), Answer::yes);
}

}  // namespace
