// averin-admin passwd: creates an account or sets its password.
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "admin/verb.h"
#include "platform/text.h"
#include "server/databases/accounts.h"
#include "server/protocol/base64.h"
#include "server/protocol/records.h"

namespace admin {
namespace {

// Gives an empty string at the end of input, which the caller takes as no password.
std::string read_line() {
  std::string line;
  std::getline(std::cin, line);
  return line;
}

std::string read_password() {
  termios usual{};
  // Input that is not a terminal, such as a pipe, is read as it is, without a prompt.
  if (::tcgetattr(STDIN_FILENO, &usual) != 0) return read_line();
  termios silent = usual;
  // ECHONL still shows the newline, so that later output starts on a line of its own.
  silent.c_lflag = (silent.c_lflag & ~ECHO) | ECHONL;
  // Ctrl-C must end the reading and not the program, which would leave the terminal without echo.
  struct sigaction interrupt {};
  struct sigaction previous {};
  // The flags stay zero, without SA_RESTART, so the signal interrupts the read. The caller then
  // gets an empty line and stores nothing.
  interrupt.sa_handler = [](int) {};
  ::sigaction(SIGINT, &interrupt, &previous);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  // Shown only after echo is off and pending input has been flushed, so that the reply stays
  // hidden.
  std::cerr << "New password: ";
  auto password = read_line();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &usual);
  ::sigaction(SIGINT, &previous, nullptr);
  return password;
}

int set_password(const Request& request) {
  if (request.arguments.size() != 1) return exit_usage;
  const std::string& login = request.arguments.front();
  if (login.empty() || login.size() > okv::max_user_name) {
    return fail(platform::formatted("A login name has 1 to %zu characters.", okv::max_user_name));
  }
  const std::string password = read_password();
  if (password.empty()) return fail("No password was given; nothing has changed.");
  // The limit is one on the encoded form, so that is what gets measured and not the password
  // itself.
  if (okv::uuencode(password).size() > okv::max_encoded_password) {
    return fail("That password is too long to be sent to the server.");
  }
  const auto hash = server::crypt_password(password);
  if (!hash) return fail("This system cannot hash the password.");

  // An existing account keeps its other fields and only gets a new hash; a new one starts out
  // verified and valid.
  auto account = server::fetch_login(login).value_or(server::Account{.verified = 1, .valid = 1});
  account.password_hash = *hash;
  if (server::store_login(login, account) != server::Answer::yes) {
    return fail("Cannot write " + server::dbName() + ".");
  }
  return EXIT_SUCCESS;
}

}  // namespace

const Verb passwd_verb{.name = "passwd",
                       .synopsis = "LOGIN",
                       .description =
                           "Creates the account or sets its password, which is read from standard\n"
                           "input. Only the first 8 characters of a password count.",
                       .run = set_password};

}  // namespace admin
