#include "mailer/requests/request.h"

#include <unistd.h>

#include <cerrno>

#include "mailer/requests/words.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"

namespace mailer {
namespace {

constexpr char subject[] = "KTL Service Request";
constexpr char spool_prefix[] = "/tmp/lac.";
constexpr char not_sent[] = "The request has NOT been sent: the mail program failed.";

bool has_value(const Answer& answer) {
  return answer.kind != ItemKind::message && answer.kind != ItemKind::spacer;
}

// A field whose label has no lower-case letter must be filled in.
bool value_needed(const std::string& label) {
  return std::ranges::none_of(label, [](char c) { return c >= 'a' && c <= 'z'; });
}

std::vector<std::string> addresses_of(const Request& request) {
  return parts_of(request.destination + " " + request.carbon_copy, blanks);
}

// The mail program would take any other for an option, a command or a file.
bool is_plain_address(std::string_view address) {
  return address.find_first_of("-|+") != 0 && address.find('/') >= address.find('@');
}

std::optional<Problem> check_addresses(const Request& request) {
  if (strip_sp(request.destination).empty()) {
    return Problem{"No destination email address!\n\nPlease contact your administrator"};
  }
  for (const auto& word : addresses_of(request)) {
    for (const auto& address : parts_of(word, ",")) {
      if (!is_plain_address(address)) return Problem{"This is not a mail address:", address};
    }
  }
  return std::nullopt;
}

// The value of the item with exactly this label.
std::string get_field_val(const std::vector<Answer>& answers, const std::string& label) {
  const auto answer = std::ranges::find(answers, label, &Answer::label);
  return answer == answers.end() ? "" : answer->value;
}

// The summary that a "!Build Summary" rule makes of the answers.
std::string parse_summary_line(const std::string& rule, const std::vector<Answer>& answers) {
  std::string summary;
  for (const auto& part : parts_of(rule, ",")) {
    std::string element(strip_sp(part));
    if (element.starts_with('"')) {
      element.erase(0, 1);
      summary += element.substr(0, element.rfind('"'));
    } else {
      summary +=
          get_field_val(answers, element.find(':') == element.npos ? element + ":" : element);
    }
  }
  return summary;
}

// A file that holds the text and is positioned at its start. It has no name any more, so it is
// gone however the delivery ends.
platform::Descriptor spool(const std::string& text) {
  auto spooled = platform::create_unique(spool_prefix);
  if (!spooled) return {};
  ::unlink(spooled->path.c_str());
  if (!platform::write_fully_at(spooled->file.get(), platform::bytes_of(text), 0)) return {};
  return std::move(spooled->file);
}

}  // namespace

std::optional<Problem> check_request(const Request& request) {
  if (auto problem = check_addresses(request)) return problem;
  for (const auto& [kind, label, value] : request.answers) {
    if (kind != ItemKind::free_text || !value.empty() || !value_needed(label)) continue;
    return Problem{
        "The following item has NOT been\nfilled in.  In order for the transaction to\n"
        "complete, this situation must be rectified.",
        label};
  }
  if (request.answers.empty()) {
    return Problem{"You must specify a template before attempting\nto log a call..."};
  }
  if (request.description == "") {
    return Problem{
        "You must include a description\nof the problem before your call\ncan be logged."};
  }
  return std::nullopt;
}

std::string compose_message(const Request& request) {
  std::string text = "#\n# This template has been created by the KTL Call Logging\n# Utility.\n#\n";
  const auto add = [&](const std::string& label, const std::string& value) {
    text += "\n" + label + " " + value + "\n";
  };
  add("TEMPLATE #:", request.template_id + " ( Do not change )");
  add("CALL TYPE:", request.call_type);
  if (request.request_type) add("SERVICE TYPE:", *request.request_type);
  for (const auto& answer : request.answers) {
    if (has_value(answer)) add(answer.label, answer.value);
  }
  if (request.summary_rule) {
    add("SUMMARY DESCRIPTION:", parse_summary_line(*request.summary_rule, request.answers));
  }
  if (request.description) add("DETAILED DESCRIPTION:", "follows...");
  return text + request.description.value_or("") + "\n";
}

std::string mail_program() {
  return platform::environment("LANG") == "ja" ? "/usr/ZEPHale/bin/mailx" : "/usr/bin/mailx";
}

std::optional<Problem> deliver(const Request& request, const std::string& program) {
  if (auto problem = check_request(request)) return problem;
  const auto message = spool(compose_message(request));
  if (const int cause = errno; !message) return Problem{"Cannot create spool file", "", cause};

  auto arguments = addresses_of(request);
  arguments.insert(arguments.begin(), {program, "-s", subject});
  const auto result = platform::run_command({.arguments = arguments,
                                             .input = message.get(),
                                             .output = platform::null_device,
                                             .error = platform::null_device});
  if (!result.started()) return Problem{not_sent, program, result.start_error};
  const auto status = result.exit_code();
  if (status == 0) return std::nullopt;
  return Problem{not_sent, program + (status ? ": exit status " + std::to_string(*status)
                                             : ": ended by a signal")};
}

}  // namespace mailer
