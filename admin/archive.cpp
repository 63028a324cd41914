// averin-admin archive: makes a collection's tar archive servable.
#include <unistd.h>

#include "admin/verb.h"
#include "server/databases/tar_index.h"

namespace admin {
namespace {

int index_archive(const Request& request) {
  if (request.arguments.size() != 1) return exit_usage;
  const std::string& collection = request.arguments.front();
  // With a slash the name would lead into some other directory; without one the archive lies
  // directly in data.
  if (collection.empty() || collection.find('/') != std::string::npos) {
    return fail("\"" + collection + "\" is not the name of a collection.");
  }
  const std::string archive = request.home + "/data/" + collection + ".tar";
  // Checked beforehand so that an absent or unreadable archive gets a message of its own, apart
  // from the joint one for damage, size and writing below.
  if (::access(archive.c_str(), R_OK) != 0) return fail("Cannot read " + archive + ".");
  bool cut = false;
  if (server::makeXtarTable(archive, std::cout, &cut) != 0) {
    return fail("Cannot index " + archive +
                ": it is damaged or holds over 2 GiB, or the index cannot be written.");
  }
  // A cut archive is no failure: its whole members are indexed, so this warns on standard error
  // and the status stays that of success.
  if (cut) {
    std::cerr << "averin-admin: " << archive
              << " ends inside a member; the members before it are indexed.\n";
  }
  return EXIT_SUCCESS;
}

}  // namespace

const Verb archive_verb{
    .name = "archive",
    .synopsis = "COLLECTION",
    .description =
        "Builds the member index of data/COLLECTION.tar, from which the server then\n"
        "sends the collection's documents. Members are named COLLECTION/DOCUMENT.",
    .run = index_archive};

}  // namespace admin
