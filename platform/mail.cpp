#include "platform/mail.h"

#include <algorithm>

#include "platform/process.h"

namespace platform {
namespace {

// A line break pasted into a field would start a header of its own.
std::string header_line(const char* name, std::string value) {
  std::ranges::replace_if(
      value, [](char letter) { return letter == '\n' || letter == '\r'; }, ' ');
  return name + (": " + value) + "\n";
}

}  // namespace

std::string Mail::text() const {
  return header_line("To", to) +
         header_line("Subject", subject.empty() ? "Averin Email" : subject) +
         (cc.empty() ? "" : header_line("Cc", cc)) + "\n\n" + body;
}

bool send_mail(const Mail& mail) {
  // -t takes the recipients from the header; without -oi a line holding only "." would end the
  // mail.
  return run_command({.arguments = {"/usr/lib/sendmail", "-t", "-oi"}}, mail.text()).succeeded();
}

}  // namespace platform
