// A filled-in form: checking it, writing it as a mail, and handing that to the mail program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mailer/requests/mail_template.h"
#include "mailer/requests/problem.h"

namespace mailer {

struct Answer {
  ItemKind kind = ItemKind::free_text;
  std::string label;
  std::string value;
};

struct Request {
  std::string destination;
  std::string carbon_copy;
  std::string template_id;
  std::string call_type;
  std::optional<std::string> request_type;  ///< None for a new call.
  std::vector<Answer> answers;              ///< One for each item of the form, of whatever kind.
  std::optional<std::string> summary_rule;
  std::optional<std::string> description;  ///< None when the template asks for none.
};

/// The first reason for which the request cannot be sent.
std::optional<Problem> check_request(const Request& request);

/// The mail's body, in the layout that the call-logging service reads.
std::string compose_message(const Request& request);

/// Depends on LANG.
std::string mail_program();

/// Checks the request and sends it. Nothing when the mail program has accepted it.
std::optional<Problem> deliver(const Request& request, const std::string& program);

}  // namespace mailer
