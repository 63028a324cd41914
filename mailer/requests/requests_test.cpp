#include <gmock/gmock.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "mailer/requests/call_types.h"
#include "mailer/requests/configuration.h"
#include "mailer/requests/request.h"
#include "tests/support/scratch.h"

namespace mailer {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using enum ItemKind;

TEST(MailTemplate, EachLineMakesTheItemThatItsValueAsksFor) {
  const auto parsed = parse_template(
      "# NOTE: a comment\nCALL TYPE: A|B\nSERVICE TYPE: x\nTEMPLATE #: 999\nNOTHING:\nno colon\n"
      "::HOST NAME: \nUrgency: |> low||high <|\nPlain: |> hint <|\nSite: ||Oslo|Rome\n"
      "SEPARATOR\nMESSAGE: Read this|not this\nTime: 1|2:30\n!Recipient: desk\n"
      "DETAILED DESCRIPTION: yes",
      "disk.7.a");
  EXPECT_THAT(
      parsed.items,
      ElementsAre(FieldsAre(free_text, "HOST NAME:", "disk.7.a:HOST_NAME", IsEmpty()),
                  FieldsAre(choice, "Urgency:", "disk.7.a:Urgency", ElementsAre("low", "high")),
                  FieldsAre(free_text, "Plain:", "disk.7.a:Plain", IsEmpty()),
                  FieldsAre(fixed_text, "Site:", "disk.7.a:Site", ElementsAre("Oslo")),
                  FieldsAre(spacer, "", "", IsEmpty()),
                  FieldsAre(message, "", "disk.7.a:MESSAGE", ElementsAre("Read this")),
                  FieldsAre(choice, "Time:", "disk.7.a:Time", ElementsAre("1", "2"))));
  EXPECT_EQ(parsed.id, "7.a");
  EXPECT_EQ(parsed.recipient, "desk");
  EXPECT_TRUE(parsed.wants_description);
}

TEST(MailTemplate, OnlyTheFirstSummaryCounts) {
  const auto built = parse_template("!Build Summary:  \"a:\",B\n!Build Summary: x\n", "t");
  EXPECT_EQ(built.summary_rule, "\"a:\",B");
  EXPECT_EQ(built.items.at(0).label, "!Build Summary:");
  EXPECT_FALSE(built.id);

  const auto typed =
      parse_template("SUMMARY DESCRIPTION: x\nSUMMARY DESCRIPTION: x\n!Build Summary: x\n", "t");
  EXPECT_FALSE(typed.summary_rule);
  EXPECT_EQ(typed.items.size(), 2);
}

TEST(CallTypes, ComeFromBaseTemplatesWithTheirVariants) {
  const test::ScratchDirectory top;
  top.write("b.1", "CALL TYPE: Disk|Tape\nCALL TYPE 2: Net: ignored\n");
  top.write("a", "CALL TYPE: Self-test\n");
  for (const auto* name :
       {"b_update.1", "b_closure.1", "b_other.1", "b_status.2", "a_status", ".c"}) {
    top.write(name, "CALL TYPE: Never\n");
  }
  top.make_directory("old");
  ASSERT_EQ(::symlink("nowhere", top.path("gone").c_str()), 0);

  const auto table = fill_in_menu(top.path()).value();
  std::vector<std::string> labels;
  for (const auto& call_type : table.call_types) labels.push_back(call_type.menu_label());
  ASSERT_THAT(labels, ElementsAre("Self-test", "Disk - 1", "Tape - 1", "Net - 1"));
  EXPECT_EQ(table.call_types[0].request_types.size(), 1);
  EXPECT_THAT(table.call_types[2].request_types,
              ElementsAre(RequestType{"New Call", top.path("b.1")},
                          RequestType{"Closure Request", top.path("b_closure.1")},
                          RequestType{"Update Request", top.path("b_update.1")}));
  ASSERT_EQ(table.unreadable.size(), 1);
  EXPECT_EQ(table.unreadable[0].message(),
            "Cannot access\n\n" + top.path("gone") + ": No such file or directory\n");
}

TEST(Configuration, TheUsersFileWinsAndItsFirstEntryCounts) {
  const test::ScratchDirectory top;
  const test::ScopedVariable home("HOME", top.make_directory("home"));
  EXPECT_FALSE(find_configfile(top.path()));
  top.write(".pelmar.cf", "Site: x\n");
  EXPECT_EQ(find_configfile(top.path()), top.path(".pelmar.cf"));
  const auto own = top.write("home/.pelmar.cf",
                             "KTLDest:\nKTLDest: \ta:b \nKTLDest: c\n# x: y\nBlank: \n"
                             "Default/A B: yes hello\nDefault/Quiet: false\n");
  Configuration configuration(find_configfile(top.path()).value());
  ASSERT_FALSE(configuration.load_database());
  EXPECT_EQ(configuration.config("KTLDest"), "a:b ");
  EXPECT_EQ(configuration.config("# x"), "y");
  EXPECT_EQ(configuration.config("Blank"), "");
  EXPECT_FALSE(configuration.config("Site"));
  EXPECT_EQ(configuration.default_for("A B:"), "hello");
  EXPECT_EQ(configuration.default_for("Quiet:"), "");
  EXPECT_FALSE(configuration.default_for("Other:"));

  EXPECT_FALSE(configuration.has_changed());
  std::filesystem::last_write_time(own,
                                   std::filesystem::last_write_time(own) - std::chrono::hours(1));
  EXPECT_TRUE(configuration.has_changed());
  std::filesystem::remove(own);
  EXPECT_FALSE(configuration.has_changed());
}

Request filled_request() {
  return {.destination = "desk",
          .template_id = "7-b",
          .call_type = "Self-test",
          .answers = {{free_text, "HOST:", "elm"}, {message}, {spacer}, {free_text, "Phone:", ""}}};
}

TEST(Request, IsWrittenInTheLayoutOfTheCallLoggingService) {
  auto request = filled_request();
  request.request_type = "Status Request";
  request.summary_rule = "\"On \" , HOST,,Nothing, \": \"x\" \",HOST:, \"open";
  request.description = "It\nhums.";
  EXPECT_EQ(compose_message(request),
            "#\n# This template has been created by the KTL Call Logging\n# Utility.\n#\n"
            "\nTEMPLATE #: 7-b ( Do not change )\n\nCALL TYPE: Self-test\n"
            "\nSERVICE TYPE: Status Request\n\nHOST: elm\n\nPhone: \n"
            "\nSUMMARY DESCRIPTION: On elm: \"x\" elmopen\n"
            "\nDETAILED DESCRIPTION: follows...\nIt\nhums.\n");
}

TEST(Request, IsRefusedWhenIncompleteOrWhenAnAddressIsNone) {
  const auto refusal = [](const auto& change) {
    auto request = filled_request();
    change(request);
    return check_request(request).value_or(Problem{"accepted"}).message();
  };
  EXPECT_THAT(refusal([](Request& r) { r.destination = " "; }), HasSubstr("No destination"));
  EXPECT_THAT(refusal([](Request& r) { r.answers[0].value = ""; }),
              HasSubstr("rectified.\n\nHOST:\n"));
  EXPECT_THAT(refusal([](Request& r) { r.answers = {}; }), HasSubstr("must specify a template"));
  EXPECT_THAT(refusal([](Request& r) { r.description = ""; }),
              HasSubstr("must include a description"));
  for (const std::string address : {"-Sx=y", "|sh", "+folder", "/etc/passwd", "dir/file@host"}) {
    EXPECT_EQ(refusal([&](Request& r) { r.carbon_copy = "ann bob," + address; }),
              "This is not a mail address:\n\n" + address + "\n");
  }
  EXPECT_EQ(refusal([](Request& r) { r.carbon_copy = "a-b+c@host/x,d;$(e)"; }), "accepted\n");
}

TEST(Request, IsNotSentInPartWhenItsSpoolFileCannotBeWritten) {
  const auto deliver_with_little_room = [] {
    const rlimit few_bytes{10, 10};
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &few_bytes);
    const auto problem = deliver(filled_request(), "true");
    std::_Exit(problem && problem->message().starts_with("Cannot create spool file") ? 0 : 1);
  };
  EXPECT_EXIT(deliver_with_little_room(), testing::ExitedWithCode(0), "");
}

TEST(Request, JapaneseHasAMailProgramOfItsOwn) {
  const test::ScopedVariable language("LANG", "ja");
  EXPECT_EQ(mail_program(), "/usr/ZEPHale/bin/mailx");
}

}  // namespace
}  // namespace mailer
