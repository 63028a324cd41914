/*
 * Turns the names and contents of a template directory into the table behind the two menus.
 * fill_in_menu() reads each base template for its call types, while request_types_of() finds the
 * variants by name alone, without opening them. The call types of one file share its id and its
 * request types.
 */
#include "mailer/requests/call_types.h"

#include <algorithm>
#include <cerrno>

#include "mailer/requests/mail_template.h"
#include "platform/files.h"

namespace mailer {
namespace {

constexpr struct {
  const char* infix;
  const char* name;
} variants[] = {
    {"_closure", "Closure Request"}, {"_status", "Status Request"}, {"_update", "Update Request"}};

bool is_base_template(const std::string& name) {
  return !name.starts_with('.') && name.find('_') == name.npos;
}

// A variant's name is its base's, with the infix before any one of the dots.
bool is_variant_of(std::string name, const std::string& base, const std::string& infix) {
  // For disk_status.7-b and the infix _status, the part from the underscore is _status.7-b, and
  // erasing the infix leaves the base, disk.7-b. The dot is required, so a base without one, such
  // as tape, has no variants.
  const auto start = name.find('_');
  return start != name.npos && name.substr(start).starts_with(infix + ".") &&
         name.erase(start, infix.size()) == base;
}

std::vector<RequestType> request_types_of(const std::string& base, const std::string& directory,
                                          const std::vector<std::string>& names) {
  // New Call must stay at index 0, which the window takes to mean that no request type is named.
  std::vector<RequestType> types{{"New Call", directory + "/" + base}};
  for (const auto& variant : variants) {
    const auto file = std::ranges::find_if(
        names, [&](const std::string& name) { return is_variant_of(name, base, variant.infix); });
    if (file != names.end()) types.push_back({variant.name, directory + "/" + *file});
  }
  return types;
}

}  // namespace

std::optional<TemplateTable> fill_in_menu(const std::string& directory) {
  const auto names = platform::names_in(directory);
  if (!names) return std::nullopt;
  TemplateTable table;
  for (const auto& name : *names) {
    if (!is_base_template(name)) continue;
    const auto path = directory + "/" + name;
    const auto contents = platform::read_file(path);
    if (const int cause = errno; !contents) {
      // A subdirectory is passed over in silence, while another failure is kept for a notice and
      // the loop goes on.
      if (cause != EISDIR) table.unreadable.push_back({"Cannot access", path, cause});
      continue;
    }
    const auto request_types = request_types_of(name, directory, *names);
    for (const auto& call_type : call_types_in(*contents)) {
      table.call_types.push_back({call_type, id_in(name), request_types});
    }
  }
  return table;
}

}  // namespace mailer
