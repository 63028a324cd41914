#include "mailer/requests/mail_template.h"

#include <utility>

#include "mailer/requests/words.h"
#include "platform/text.h"

namespace mailer {
namespace {

constexpr std::string_view opening_marker = "|>";

struct Line {
  std::string_view key;
  std::string_view rest;  ///< All that follows the key's ':'.

  std::string_view value() const { return strip_sp(rest.substr(0, rest.find(':'))); }
};

std::vector<Line> lines_in(std::string_view contents) {
  std::vector<Line> lines;
  for (auto text : platform::split(contents, '\n')) {
    if (text.starts_with('#')) continue;
    text.remove_prefix(std::min(text.find_first_not_of(':'), text.size()));
    const auto colon = text.find(':');
    lines.push_back({text.substr(0, colon), colon == text.npos ? "" : text.substr(colon + 1)});
  }
  return lines;
}

// The value without its markers.
std::string_view clean_data(std::string_view value) {
  if (const auto opening = value.find(opening_marker); opening != value.npos) {
    value.remove_prefix(opening + opening_marker.size());
    if (value.starts_with(' ')) value.remove_prefix(1);
  }
  const auto closing = value.find(" <|");
  return value.substr(0, closing != value.npos ? closing : value.find("<|"));
}

// The kind of field that a value asks for.
ItemKind type_data(std::string_view value) {
  if (value.starts_with('|')) return ItemKind::fixed_text;
  return value.find('|') == value.npos ? ItemKind::free_text : ItemKind::choice;
}

FormItem item_for(std::string key, std::string_view value, const std::string& file_name) {
  FormItem item{.kind = type_data(value), .label = key + ":"};
  if (key == "MESSAGE") {
    const auto end = value.find('|', value.find_first_not_of('|'));
    item = {.kind = ItemKind::message, .texts = {std::string(value.substr(0, end))}};
  } else if (item.kind != ItemKind::free_text) {
    item.texts = parts_of(value, "|");
    if (item.kind == ItemKind::fixed_text) item.texts.resize(1);
  }
  std::ranges::replace(key, ' ', '_');
  item.help_key = file_name + ":" + key;
  return item;
}

}  // namespace

MailTemplate parse_template(std::string_view contents, const std::string& file_name) {
  MailTemplate parsed;
  bool has_summary_field = false;
  for (const auto& line : lines_in(contents)) {
    const auto key = line.key;
    const auto value = clean_data(line.value());
    if (key.starts_with("SEPARATOR")) {
      parsed.items.push_back({.kind = ItemKind::spacer});
    } else if (line.rest.empty() || key == "CALL TYPE" || key == "SERVICE TYPE") {
      continue;
    } else if (key == "TEMPLATE #") {
      parsed.id = id_in(file_name).value_or("");
    } else if (key == "!Recipient") {
      parsed.recipient = value;
    } else if (key == "DETAILED DESCRIPTION") {
      parsed.wants_description = true;
    } else if (key == "!Build Summary" && !has_summary_field && !parsed.summary_rule) {
      parsed.summary_rule = strip_sp(line.rest);
    } else if (key != "SUMMARY DESCRIPTION" || !std::exchange(has_summary_field, true)) {
      parsed.items.push_back(item_for(std::string(key), value, file_name));
    }
  }
  return parsed;
}

std::vector<std::string> call_types_in(std::string_view contents) {
  std::vector<std::string> names;
  for (const auto& line : lines_in(contents)) {
    if (!line.key.starts_with("CALL TYPE")) continue;
    for (auto& name : parts_of(line.value(), "|")) names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::string> id_in(const std::string& file_name) {
  const auto dot = file_name.find('.');
  return dot == file_name.npos ? std::nullopt : std::optional(file_name.substr(dot + 1));
}

}  // namespace mailer
