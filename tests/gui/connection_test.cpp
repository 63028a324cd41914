// Starting, logging in, losing the server and quitting.
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>

#include <csignal>
#include <ranges>

#include "tests/gui/gui_fixture.h"
#include "tests/support/server/wire.h"

namespace test {
namespace {

using testing::HasSubstr;

constexpr int callback_program = 0x40000000;

// Where the GUI's call-back service listens, in a network that has no other.
sockaddr_in callback_address() {
  // The port mapper is asked on the loopback address. It answers 0 when nothing is registered, so
  // a port of 0 means that the service is not there.
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  address.sin_port = htons(pmap_getport(&address, callback_program, 1, IPPROTO_UDP));
  return address;
}

void send_unknown_callback() {
  const platform::Descriptor socket(::socket(AF_INET, SOCK_DGRAM, 0));
  // The words form an RPC call: transaction 1, a call, RPC version 2, the program and its version
  // 1, procedure 99, then an empty credential and an empty verifier. No answer is awaited.
  const auto call = wire({1, 0, 2, callback_program, 1, 99, 0, 0, 0, 0});
  const auto address = callback_address();
  ::sendto(socket.get(), call.data(), call.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
}

TEST_F(SearchGui, TellsItsStarterThatItIsUpAndLeavesNoRegistration) {
  Program starter({.arguments = {"sleep", "600"}});
  server.start();
  launch({"-syncpid", std::to_string(starter.pid()), "-server", "127.0.0.1"});
  desktop.window(gui_title);
  // sleep has no handler for SIGUSR1 and dies of it, so this exit code shows that the GUI sent the
  // signal.
  EXPECT_EQ(starter.exit_code(), -SIGUSR1);
  EXPECT_NE(callback_address().sin_port, 0);
  ::kill(program->pid(), SIGTERM);
  EXPECT_EQ(program->exit_code(), 0);
  // In a network shared with other programs the registration may belong to one of them, so its
  // absence is required only in an isolated one.
  EXPECT_TRUE(callback_address().sin_port == 0 || !server.network.isolated());
}

TEST_F(SearchGui, SaysWhyItCannotStart) {
  launch({"-server"});
  EXPECT_EQ(program->exit_code(), 1);
  EXPECT_EQ(program->errors(), "Invalid argument (must specify server!)\n");

  // No server has been started yet, so this launch finds nobody to connect to.
  launch();
  EXPECT_EQ(program->exit_code(), 9);
  EXPECT_THAT(program->errors(), HasSubstr("Couldn't initialize connection to 127.0.0.1\n"));

  server.start({"-a"});
  launch();
  EXPECT_EQ(program->exit_code(), 9);
  EXPECT_EQ(program->errors(), "Unauthorized host!\nQuaesta V3.0.5 error connecting to server!\n");

  // The invalid map is written before the server starts again, this time without -a, so the
  // connection succeeds and loading the datasets is what fails.
  server.home.write("text/fullmapfile", "invalid\n");
  server.start();
  launch();
  EXPECT_EQ(program->exit_code(), 9);
  EXPECT_THAT(program->errors(), HasSubstr("error loading datasets, exiting!\n"));
}

TEST_F(SearchGui, LogsInThroughThePanelAndAgainWhenItsSessionDies) {
  server.admin({"passwd", "ann"}, "s3cret");
  server.home.write("text/KVGreeting", "Hello, Ann\n");
  user.write(".AverinDefaults", "Averin.querymode: 1\nAverin.SearchAllCollections: 1\n");
  server.start({"-l", "-L"});
  launch({"-server", "127.0.0.1", "-debug"});
  base = desktop.window(gui_title);
  base->fill("Login:", "ann");
  base->press("Login");
  expect_footer("Login and Password information *must* be filled in");
  // The newline submits the panel, so no press of Login follows.
  base->fill("Password:", "wrong\n");
  expect_footer("Invalid login/password combination!");
  base->fill("Password:", "s3cret\n");
  expect_footer("User ann logged in");
  const auto greeting = desktop.window("Welcome!");
  EXPECT_EQ(greeting.text(), "Hello, Ann\n");
  greeting.close();
  EXPECT_TRUE(base->find(Role::text_field, "for:", 2)) << "the stored query mode is extended";

  ::kill(server.sessions().at(0), SIGKILL);
  // The server's session for this user has just been killed. The search must still succeed, and
  // the second HELLO in the log shows that the GUI logged in again unasked.
  search("tape", 4);
  EXPECT_THAT(server.log(), testing::ContainsRegex("HELLO.*ann@.*HELLO.*ann@"));

  base->close();
  EXPECT_EQ(program->exit_code(), 0);
  // The server may write its last line after the program has ended, hence the wait.
  EXPECT_TRUE(eventually([&] { return server.log().ends_with("|none\n"); }));
  const auto log_path = "/tmp/search_log." + std::to_string(program->pid());
  // The log must tell of the failed login without giving away the password.
  EXPECT_THAT(*platform::read_file(log_path),
              AllOf(HasSubstr("Averin LOGIN failed: -1"), Not(HasSubstr("s3cret")),
                    Not(HasSubstr("czNjcmV0"))));
  ::unlink(log_path.c_str());
}

// The columns of a text field in which something is drawn, counted from the first of them.
std::vector<int> inked_columns(const Window& window, const Element& field) {
  auto columns = window.inked_columns(field);
  // Going backwards leaves the first column, which is subtracted from all, until last: 12, 15, 19
  // become 0, 3, 7. Forwards it would turn to 0 at once and the rest would stay unshifted. An
  // empty list never reaches front().
  for (int& column : std::views::reverse(columns)) column -= columns.front();
  return columns;
}

TEST_F(SearchGuiManaged, ItsLoginPanelFillsTheFrameAndEchoesAStarForEachCharacter) {
  server.start({"-l"});
  launch();
  base = desktop.window(gui_title);
  int lowest = 0;
  // The footers and the frame are left out, since they reach the bottom of the window whatever the
  // panel does.
  for (const auto& element : base->settle().outline()) {
    if (element.role != Role::left_footer && element.role != Role::right_footer &&
        element.role != Role::frame) {
      lowest = std::max(lowest, element.rect.bottom());
    }
  }
  constexpr int footer_and_margin = 60;
  EXPECT_LT(base->rect().height - lowest, footer_and_margin) << "no empty band below the panel";

  // Each is seen with the keyboard, and so with its cursor.
  base->fill("Login:", "***");
  // Stars typed into the plain field give the pattern that three hidden characters must match.
  const auto login = inked_columns(*base, base->settle().get(Role::text_field, "Login:"));
  base->fill("Password:", "abc");
  const auto password = inked_columns(*base, base->settle().get(Role::text_field, "Password:"));
  // Two fields with nothing drawn in them would compare equal too.
  EXPECT_THAT(login, testing::Not(testing::IsEmpty()));
  EXPECT_EQ(password, login);
}

TEST_F(SearchGui, StaysUsableWhileTheServerIsGone) {
  start();
  server.stop();
  base->fill(first_row, "tape\n");
  EXPECT_THAT(dismiss_notice(), HasSubstr("CONNECTION ERROR\nServer not responding"));
  EXPECT_THAT(dismiss_notice(), HasSubstr("Couldn't get server to do search!"));
  base->press("Search");
  EXPECT_THAT(dismiss_notice(), HasSubstr("CONNECTION ERROR"));
  // The same GUI, not launched again, must find the server once it is back.
  server.start();
  search("tape", 4);
}

TEST_F(SearchGui, ASearchThatHangsCanBeStoppedOrTimesOut) {
  server.replace_trawl("grep -q fail $2 && exit 32; exec sleep 600");
  start("Averin.timeout: 4\n");
  base->fill(first_row, "hang\n");
  base->press("Stop Search");
  expect_footer("Search aborted!");
  base->fill(first_row, "fail\n");
  expect_footer("Search failed, code: 32");
  base->fill(first_row, "hang\n");
  // Waiting for this button makes sure that the search is under way when the stray call arrives.
  // The call must neither end the search nor keep it from timing out.
  base->get(Role::button, "Stop Search");
  send_unknown_callback();
  expect_footer("Search error - server timed out");
  EXPECT_TRUE(base->settle().find(Role::button, "Search"));
}

}  // namespace
}  // namespace test
