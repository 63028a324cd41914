// A template: the text file from which a request's form is built. Each line is "KEY: value".
//
//   # a comment
//   CALL TYPE: Hardware|Software    the entries of the "Service:" menu that lead to this file
//   TEMPLATE #: any text            the mail names this file's id
//   !Recipient: desk@example.com    in place of the configured destination
//   !Build Summary: "On ",HOST      a summary made of quoted texts and the values of fields
//   DETAILED DESCRIPTION: any text  asks for additional text
//   MESSAGE: some words             a bold line
//   SEPARATOR                       an empty row
//   Urgency: low|high               a choice
//   Site: |Oslo                     a fixed text
//   HOST: any text                  an empty field, mandatory if its key has no lower-case letter
//
// A value may stand between the markers "|>" and "<|", and ends at the next ':'.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailer {

enum class ItemKind { choice, free_text, fixed_text, message, spacer };

struct FormItem {
  ItemKind kind = ItemKind::spacer;
  std::string label;  ///< With its ':'. Messages and spacers have none.
  std::string help_key;
  /// The entries of a choice; the one text of a fixed text or a message.
  std::vector<std::string> texts;
};

struct MailTemplate {
  std::vector<FormItem> items;
  std::optional<std::string> id;
  std::optional<std::string> recipient;
  std::optional<std::string> summary_rule;
  bool wants_description = false;
};

MailTemplate parse_template(std::string_view contents, const std::string& file_name);

std::vector<std::string> call_types_in(std::string_view contents);

/// What follows the first '.' of a template's file name.
std::optional<std::string> id_in(const std::string& file_name);

}  // namespace mailer
