/*
 * Keeps each group in a gdbm file of its own, so the files in the "text" directory are themselves
 * the list of groups. Membership is the mere presence of a login as a key. The functions hold no
 * state between calls: they open the group's file, act and close it.
 */
#include "server/databases/groups.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace server {

using Mode = Database::Mode;

Answer valid_group(const std::string& group) {
  return yes_if(::access(grpdbName(group).c_str(), W_OK) == 0);
}

Answer store_group(const std::string& group) {
  // Tested first because write_or_create would open an existing group and report success.
  if (::access(grpdbName(group).c_str(), F_OK) == 0) return Answer::no;
  return grpgdbmOpen(group, Mode::write_or_create) ? Answer::yes : Answer::unavailable;
}

Answer delete_group(const std::string& group) {
  return yes_if(::unlink(grpdbName(group).c_str()) == 0);
}

std::vector<std::string> allGroups() {
  std::vector<std::string> groups;
  std::error_code no_directory;
  // With the error code a missing directory yields an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(getHome() + "/text", no_directory)) {
    std::string name = entry.path().filename();
    if (!name.starts_with(group_file_prefix)) continue;
    // The suffix is sought in what remains after the prefix, so the two cannot overlap.
    // "kvo-group-a-db" gives "a", while "kvo-group-db" leaves "db" and is skipped.
    name.erase(0, group_file_prefix.size());
    if (!name.ends_with(group_file_suffix)) continue;
    groups.push_back(name.substr(0, name.size() - group_file_suffix.size()));
  }
  return groups;
}

Answer add_login_to_group(const std::string& login, const std::string& group) {
  auto members = grpgdbmOpen(group, Mode::write);
  if (!members) return Answer::unavailable;
  // A placeholder value of four zero bytes; the code here looks at the keys alone.
  const std::string zero(sizeof(std::int32_t), '\0');
  // An existing member makes insert report key_taken, which becomes no, and nothing is flushed.
  return yes_if(members->insert(login, zero) == Database::Stored::done && members->flush());
}

Answer delete_login_from_group(const std::string& login, const std::string& group) {
  auto members = grpgdbmOpen(group, Mode::write);
  return members ? yes_if(members->remove(login) && members->flush()) : Answer::unavailable;
}

Answer login_in_group(const std::string& login, const std::string& group) {
  const auto members = grpgdbmOpen(group, Mode::read);
  return members ? yes_if(members->contains(login)) : Answer::unavailable;
}

Answer list_group_members(const std::string& group, std::ostream& listing) {
  // Written before the group is opened, so the heading appears even when the answer is no.
  listing << "Group " << group << "\n---------------------------------\n";
  const auto members = grpgdbmOpen(group, Mode::read);
  if (!members) return Answer::no;
  for (const auto& login : members->keys()) listing << login << '\n';
  return Answer::yes;
}

}  // namespace server
