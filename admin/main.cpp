// averin-admin, with which a site sets up its collections and accounts.
#include <algorithm>
#include <array>

#include "admin/verb.h"
#include "platform/environment.h"
#include "platform/text.h"

namespace {

using admin::Verb;

// These are pointers, since the verbs are defined in other files and only their addresses are
// constants here. Help lists them in this order.
constexpr std::array verbs{&admin::index_verb, &admin::archive_verb, &admin::passwd_verb};

void describe(const Verb& verb, std::ostream& out) {
  out << "averin-admin " << verb.name << ' ' << verb.synopsis << '\n';
  for (const auto line : platform::split(verb.description, '\n')) out << "    " << line << '\n';
}

void describe_all(std::ostream& out) {
  out << "Usage: averin-admin VERB [ARGUMENT...]\n"
      << "Sets up the installation that AVERINHOME names.\n";
  for (const Verb* verb : verbs) describe(*verb, out << '\n');
}

int run(const Verb& verb, std::vector<std::string> arguments) {
  // Looked for first and anywhere among the arguments, so that help needs no AVERINHOME and the
  // verb does not start.
  if (std::ranges::count(arguments, "--help") != 0) {
    describe(verb, std::cout << "Usage: ");
    return EXIT_SUCCESS;
  }
  const auto home = platform::environment("AVERINHOME").value_or("");
  if (home.empty()) return admin::fail("AVERINHOME is not set.");
  const int status = verb.run({home, std::move(arguments)});
  if (status == admin::exit_usage) describe(verb, std::cerr << "Usage: ");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the name is empty, so a bare call ends in the general usage text and
  // exit_usage.
  const std::string_view name = argc > 1 ? argv[1] : "";
  if (name == "--help") {
    describe_all(std::cout);
    return EXIT_SUCCESS;
  }
  const auto verb = std::ranges::find(verbs, name, &Verb::name);
  if (verb == verbs.end()) {
    describe_all(std::cerr);
    return admin::exit_usage;
  }
  // A verb was found, so argv has at least two entries; if it has no more, the range is empty.
  return run(**verb, {argv + 2, argv + argc});
}
