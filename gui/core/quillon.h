// Hits in the documentation product Quillon are links, which its own commands open and print.
//
//   short link   <book>document
//   full link    <bs=bookshelf;bk=book;dc=document>
#pragma once

#include <optional>
#include <string>

namespace gui {

/// The system's release, such as "5.3"; empty when it cannot be had.
std::string os_release();

/// The full link, with the bookshelf from QL_LIST or else the card catalogs of QL_CARDCATALOG.
std::optional<std::string> cvtlink(const std::string& collection, const std::string& link);

/// Open, and print, a document; true when the command ran and succeeded. The form of the command
/// depends on the release.
bool start_ql(const std::string& collection, const std::string& link,
              const std::string& release = os_release());
bool print_ql(const std::string& collection, const std::string& link, const std::string& printer,
              const std::string& release = os_release());

}  // namespace gui
