// Sending mail through the system's mail transport.
#pragma once

#include <string>

namespace platform {

struct Mail {
  std::string to;
  std::string subject;  ///< "Averin Email" when empty.
  std::string cc;       ///< May be empty.
  std::string body;

  /// The header lines, two empty lines, and the body as it is.
  std::string text() const;
};

/// False unless the transport took all of it and reported success.
bool send_mail(const Mail& mail);

}  // namespace platform
