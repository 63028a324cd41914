// User groups. A group is a database of its own whose keys are its members' login names.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "server/databases/account_files.h"

namespace server {

/// Whether the group exists and the caller may change it.
Answer valid_group(const std::string& group);
/// Creates an empty group; `no` when it exists already.
Answer store_group(const std::string& group);
Answer delete_group(const std::string& group);
/// In the directory's order.
std::vector<std::string> allGroups();

/// `no` for a login that is a member already.
Answer add_login_to_group(const std::string& login, const std::string& group);
Answer delete_login_from_group(const std::string& login, const std::string& group);
Answer login_in_group(const std::string& login, const std::string& group);
Answer list_group_members(const std::string& group, std::ostream& listing);

}  // namespace server
