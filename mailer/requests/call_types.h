// The template directory, as the "Service:" and "Request Type:" menus offer it.
//
//   hardware.101          a base template, for a new call; "101" is its id
//   hardware_status.101   a variant of it: "closure", "status" or "update"
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mailer/requests/problem.h"

namespace mailer {

struct RequestType {
  std::string name;
  std::string path;  ///< Of its template.

  bool operator==(const RequestType&) const = default;
};

struct CallType {
  std::string name;
  std::optional<std::string> id;
  std::vector<RequestType> request_types;  ///< "New Call" first.

  std::string menu_label() const { return id ? name + " - " + *id : name; }
};

struct TemplateTable {
  std::vector<CallType> call_types;  ///< In the byte order of their files' names.
  std::vector<Problem> unreadable;
};

/// Reads the directory's templates. Nothing, with errno set, when it cannot be opened.
std::optional<TemplateTable> fill_in_menu(const std::string& directory);

}  // namespace mailer
